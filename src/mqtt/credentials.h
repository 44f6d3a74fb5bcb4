#pragma once

#include <optional>
#include <string>

// The broker's user name and password, from a file that only its owner may read
// or write: the user name on the first line, the password on the second. Never
// taken from the command line, where every user of the machine sees them.
struct Credentials {
    std::string user;
    std::string password;
};

// Nothing, with error set in plain words naming the file, when the file cannot be
// read, is no regular file, is open to other users or belongs to another user, is
// too large, or lacks the user name.
std::optional<Credentials> readCredentials(const std::string &path, std::string &error);

// The same checks for the TLS client key, which the MQTT library reads itself.
bool checkKeyFile(const std::string &path, std::string &error);
// A certificate file (ca_file, cert_file): a regular file that can be read.
bool checkReadableFile(const std::string &path, const std::string &key, std::string &error);
