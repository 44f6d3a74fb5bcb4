#pragma once

// Files named by the user, read with limits: opened without blocking, so a FIFO or a
// device put at the path cannot hang the program; taken only when they are regular
// files; refused when larger than their kind allows. A refusal names the file and the
// reason ("PATH: is not a regular file", "PATH: is larger than N bytes", "PATH: is a
// symbolic link"). The checks run on the opened file itself, so nothing can be
// swapped in between.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

enum class SymbolicLinks { Follow, Refuse };

class InputFile {
public:
    // Nothing, with error set, when the file cannot be opened or is refused.
    static std::unique_ptr<InputFile> open(const std::string &path, int64_t longest, std::string &error,
                                           SymbolicLinks links = SymbolicLinks::Follow);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    const std::string &path() const { return path_; }
    int64_t size() const { return int64_t(status_.st_size); }
    const struct stat &status() const { return status_; }

    // For secrets: true when the file belongs to this user and no one else may read or
    // change it; otherwise false with error set (what: the file's kind, for the text).
    bool ownerOnly(const std::string &what, std::string &error) const;

    // At most count bytes from the start; fewer when the file is shorter.
    std::optional<std::string> readFirst(size_t count, std::string &error);
    // The whole file; refused when it grew past the limit since it was opened.
    std::optional<std::string> readAll(std::string &error);
    // The file as a stream, read as needed; it ends at the limit, and a file that grew
    // past it reads as failed (check grewTooLarge). Rewinding works.
    std::istream &stream();
    bool grewTooLarge() const;
    // A stdio stream of its own over the file, for readers that take one.
    using Stdio = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;
    Stdio stdioStream(std::string &error);
    // The checks of open, then the stdio stream; null with error set.
    static Stdio openStdio(const std::string &path, int64_t longest, std::string &error);
    // The refusal of a file that grew past its limit.
    std::string tooLargeError() const;

private:
    InputFile(std::string path, int fd, const struct stat &status, int64_t longest);

    class Buffer : public std::streambuf {
    public:
        Buffer(int fd, int64_t longest) : fd_(fd), longest_(longest) {}
        bool overLimit() const { return overLimit_; }

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

    private:
        int fd_;
        int64_t longest_;
        int64_t position_ = 0;   // of the end of what is in the buffer
        bool overLimit_ = false;
        char bytes_[64 * 1024];
    };

    std::string path_;
    int fd_;
    struct stat status_;
    int64_t longest_;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};
