#pragma once

#include <optional>
#include <string>

// Where trmctl takes a controller password from when the device library asks for
// one: the first line of --password-file (a file only its owner may read), else the environment variable
// TRMCTL_PASSWORD, else the terminal (typed without echo) when stdin is one.
// A password is never taken from the command line and never printed.
class PasswordSource {
public:
    explicit PasswordSource(std::string file = {}) : file_(std::move(file)) {}

    // The password, or nothing (the prompt counts as cancelled). prompt is shown
    // on the terminal only.
    std::optional<std::string> ask(const std::string &prompt) const;
    // Why the password file cannot give a password (it cannot be read, is no
    // regular file or a symbolic link, is empty, or others may read it), or nothing.
    std::optional<std::string> fileRefusal() const;

private:
    std::string file_;
};

// Reads a line from the terminal on stdin with echo switched off; nothing when
// stdin is no terminal or ends before a line.
std::optional<std::string> readHiddenLine(const std::string &prompt);
