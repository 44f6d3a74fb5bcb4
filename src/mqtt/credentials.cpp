#include "mqtt/credentials.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kLongestFile = 4096;

std::string withoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// Checked on the open file itself, so the file cannot be swapped in between.
bool ownerOnly(int fd, const std::string &path, std::string &error)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (status.st_uid != geteuid()) {
        error = path + ": belongs to another user; the credentials file must belong to the user the service runs as";
        return false;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = path + ": other users may read or change it; allow only its owner (chmod 600)";
        return false;
    }
    return true;
}
}

std::optional<Credentials> readCredentials(const std::string &path, std::string &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = path + ": the credentials file cannot be read";
        return std::nullopt;
    }
    if (!ownerOnly(fd, path, error)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text(kLongestFile, '\0');
    const ssize_t count = ::read(fd, text.data(), text.size());
    ::close(fd);
    text.resize(count > 0 ? size_t(count) : 0);
    const size_t lineEnd = text.find('\n');
    Credentials credentials;
    credentials.user = withoutLineEnd(text.substr(0, lineEnd));
    if (lineEnd != std::string::npos)
        credentials.password = withoutLineEnd(text.substr(lineEnd + 1, text.find('\n', lineEnd + 1) - lineEnd - 1));
    if (credentials.user.empty()) {
        error = path + ": the first line must hold the user name";
        return std::nullopt;
    }
    return credentials;
}
