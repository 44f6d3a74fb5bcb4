#include "mqtt/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr off_t kLongestCredentials = 4096;
constexpr off_t kLongestKey = 64 * 1024;
constexpr int kNoLinks = O_NOFOLLOW;

std::string withoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// Opened without blocking, so a FIFO or a device put at the path cannot hang the
// start; the checks run on the open file itself, so it cannot be swapped in between.
class CheckedFile {
public:
    // links: kNoLinks refuses a symbolic link at the path.
    CheckedFile(const std::string &path, const std::string &what, std::string &error, int links = kNoLinks)
        : path_(path), what_(what)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | links);
        if (fd_ < 0) {
            error = path + ": the " + what + " cannot be read";
            return;
        }
        if (fstat(fd_, &status_) != 0 || !S_ISREG(status_.st_mode)) {
            error = path + ": is not a regular file";
            close();
        }
    }
    ~CheckedFile() { close(); }
    CheckedFile(const CheckedFile &) = delete;
    CheckedFile &operator=(const CheckedFile &) = delete;

    bool ok() const { return fd_ >= 0; }

    bool ownerOnly(std::string &error) const
    {
        if (status_.st_uid != geteuid()) {
            error = path_ + ": belongs to another user; the " + what_ + " must belong to the user the service runs as";
            return false;
        }
        if ((status_.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            error = path_ + ": other users may read or change it; allow only its owner (chmod 600)";
            return false;
        }
        return true;
    }

    // The whole file, or nothing when it is larger than longest.
    std::optional<std::string> read(off_t longest, std::string &error) const
    {
        if (status_.st_size > longest) {
            error = path_ + ": the " + what_ + " is too large (more than " + std::to_string(longest) + " bytes)";
            return std::nullopt;
        }
        std::string text(size_t(longest) + 1, '\0');
        size_t done = 0;
        for (ssize_t got = 1; got > 0 && done < text.size(); done += size_t(got > 0 ? got : 0))
            got = ::read(fd_, text.data() + done, text.size() - done);
        if (done > size_t(longest)) {
            error = path_ + ": the " + what_ + " is too large (more than " + std::to_string(longest) + " bytes)";
            return std::nullopt;
        }
        text.resize(done);
        return text;
    }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    std::string what_;
    int fd_ = -1;
    struct stat status_ {};
};
}

std::optional<Credentials> readCredentials(const std::string &path, std::string &error)
{
    const CheckedFile file(path, "credentials file", error);
    if (!file.ok() || !file.ownerOnly(error))
        return std::nullopt;
    const std::optional<std::string> text = file.read(kLongestCredentials, error);
    if (!text)
        return std::nullopt;
    const size_t lineEnd = text->find('\n');
    Credentials credentials;
    credentials.user = withoutLineEnd(text->substr(0, lineEnd));
    if (lineEnd != std::string::npos)
        credentials.password = withoutLineEnd(text->substr(lineEnd + 1, text->find('\n', lineEnd + 1) - lineEnd - 1));
    if (credentials.user.empty()) {
        error = path + ": the first line must hold the user name";
        return std::nullopt;
    }
    return credentials;
}

bool checkKeyFile(const std::string &path, std::string &error)
{
    const CheckedFile file(path, "key file", error);
    return file.ok() && file.ownerOnly(error) && file.read(kLongestKey, error).has_value();
}

bool checkReadableFile(const std::string &path, const std::string &key, std::string &error)
{
    const CheckedFile file(path, key, error);
    return file.ok();
}

std::optional<std::string> readServiceFile(const std::string &path, const std::string &what, long longest,
                                           std::string &error)
{
    const CheckedFile file(path, what, error, 0);
    return file.ok() ? file.read(off_t(longest), error) : std::nullopt;
}
