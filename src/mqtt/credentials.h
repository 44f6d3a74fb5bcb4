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

// Nothing, with error set in plain words, when the file cannot be read, is open
// to other users or belongs to another user, or lacks the user name.
std::optional<Credentials> readCredentials(const std::string &path, std::string &error);
