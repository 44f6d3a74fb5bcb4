/*
 * Opens regular files for reading under a size limit and hands out their content as bytes, as an
 * istream or as a stdio stream. The checks in open are made on the opened descriptor, and the
 * status taken there also serves the later ownership check. Size is tested at opening, and again
 * by readAll and the istream's buffer in case the file has grown since. The ways of reading share
 * one file offset, even through the duplicated descriptor, so each starts by going back to the
 * beginning and they must not be interleaved.
 */
#include "platform/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::string largerThan(const std::string &path, int64_t longest)
{
    return path + ": is larger than " + std::to_string(longest) + " bytes";
}

// Repeats a read that a signal interrupted. It may still return fewer bytes than asked for, and 0
// at the end of the file, so callers that need more must loop.
ssize_t readSome(int fd, char *into, size_t count)
{
    ssize_t got = 0;
    do
        got = ::read(fd, into, count);
    while (got < 0 && errno == EINTR);
    return got;
}
}

std::unique_ptr<InputFile> InputFile::open(const std::string &path, int64_t longest, std::string &error,
                                           SymbolicLinks links)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked. O_NOFOLLOW concerns only the last part of the path.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == SymbolicLinks::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // Saved first, because lstat may overwrite errno.
        const int code = errno;
        struct stat status {};
        // This lstat only chooses the wording; the open has already failed.
        if (links == SymbolicLinks::Refuse && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            error = path + ": is a symbolic link";
        else
            error = path + ": cannot be read (" + std::strerror(code) + ")";
        return nullptr;
    }
    // Asks the descriptor, not the path, since the path could name another file by now.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = path + ": is not a regular file";
        return nullptr;
    }
    // A file of exactly the limit is accepted.
    if (int64_t(status.st_size) > longest) {
        ::close(fd);
        error = largerThan(path, longest);
        return nullptr;
    }
    // A regular file never blocks; the stdio stream expects a plain one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the object owns the descriptor and closes it in its destructor.
    return std::unique_ptr<InputFile>(new InputFile(path, fd, status, longest));
}

InputFile::InputFile(std::string path, int fd, const struct stat &status, int64_t longest)
    : path_(std::move(path)), fd_(fd), status_(status), longest_(longest)
{
}

InputFile::~InputFile()
{
    // The stream points to the buffer and the buffer reads the descriptor, so they go in that
    // order.
    stream_.reset();
    buffer_.reset();
    ::close(fd_);
}

bool InputFile::ownerOnly(const std::string &what, std::string &error) const
{
    if (status_.st_uid != ::geteuid()) {
        error = path_ + ": belongs to another user; the " + what + " must belong to the user the program runs as";
        return false;
    }
    // Any group or other bit is enough to refuse: 0640 fails, 0600 and 0400 pass.
    if ((status_.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = path_ + ": other users may read or change it; allow only its owner (chmod 600)";
        return false;
    }
    return true;
}

std::string InputFile::tooLargeError() const { return largerThan(path_, longest_); }

// A file shorter than count is no error; the result is just shorter. The offset is left behind the
// last byte read, where readAll carries on.
std::optional<std::string> InputFile::readFirst(size_t count, std::string &error)
{
    std::string bytes(count, '\0');
    size_t done = 0;
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        error = path_ + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    while (done < count) {
        const ssize_t got = readSome(fd_, bytes.data() + done, count - done);
        if (got < 0) {
            error = path_ + ": cannot be read (" + std::strerror(errno) + ")";
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> InputFile::readAll(std::string &error)
{
    // One byte more than allowed tells a file that grew past the limit.
    std::optional<std::string> bytes = readFirst(size_t(std::min(size(), longest_)) + 1, error);
    if (!bytes)
        return bytes;
    // Collects what was added after the size was taken. The loop stops once the limit is passed,
    // so a file that keeps growing costs at most one extra block of memory.
    while (int64_t(bytes->size()) <= longest_) {
        char more[4096];
        const ssize_t got = readSome(fd_, more, sizeof more);
        if (got <= 0)
            break;
        bytes->append(more, size_t(got));
    }
    if (int64_t(bytes->size()) > longest_) {
        error = tooLargeError();
        return std::nullopt;
    }
    return bytes;
}

std::istream &InputFile::stream()
{
    // Made on the first call only; later calls return the same stream where its reader left it,
    // not rewound.
    if (!stream_) {
        ::lseek(fd_, 0, SEEK_SET);
        buffer_ = std::make_unique<Buffer>(fd_, longest_);
        stream_ = std::make_unique<std::istream>(buffer_.get());
    }
    return *stream_;
}

// Meaningful only after the stream was read to its end, since the buffer looks for excess bytes
// when it reaches the limit. It is false if stream() was never called.
bool InputFile::grewTooLarge() const { return buffer_ && buffer_->overLimit(); }

InputFile::Stdio InputFile::openStdio(const std::string &path, int64_t longest, std::string &error)
{
    // The InputFile goes when this returns; the stdio stream lives on with its own descriptor.
    const std::unique_ptr<InputFile> file = open(path, longest, error);
    return file ? file->stdioStream(error) : Stdio(nullptr, &std::fclose);
}

InputFile::Stdio InputFile::stdioStream(std::string &error)
{
    // fclose closes the descriptor it was given, so the stream gets a duplicate and the object
    // keeps its own.
    const int copy = ::dup(fd_);
    std::FILE *file = copy >= 0 ? ::fdopen(copy, "r") : nullptr;
    if (!file) {
        error = path_ + ": cannot be read (" + std::strerror(errno) + ")";
        if (copy >= 0)
            ::close(copy);
        return {nullptr, &std::fclose};
    }
    std::rewind(file);
    return {file, &std::fclose};
}

InputFile::Buffer::int_type InputFile::Buffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (position_ >= longest_) {
        // At the limit: the file ends here, unless there is more of it.
        char probe = 0;
        overLimit_ = readSome(fd_, &probe, 1) > 0;
        return traits_type::eof();
    }
    // Cuts the last block to what the limit leaves: with a limit of 10000 and 9000 read, at most
    // 1000 bytes are asked for.
    const size_t wanted = size_t(std::min<int64_t>(int64_t(sizeof bytes_), longest_ - position_));
    const ssize_t got = readSome(fd_, bytes_, wanted);
    if (got <= 0)
        return traits_type::eof();
    position_ += got;
    setg(bytes_, bytes_, bytes_ + got);
    return traits_type::to_int_type(*gptr());
}

InputFile::Buffer::pos_type InputFile::Buffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode mode)
{
    // position_ is the file offset at the end of the buffered block, so the unread rest is
    // subtracted: 4096 with 96 unread means the reader stands at 4000.
    if (dir == std::ios_base::cur)
        return seekpos(pos_type(position_ - (egptr() - gptr()) + offset), mode);
    if (dir == std::ios_base::beg)
        return seekpos(pos_type(offset), mode);
    // Seeking from the end is not supported and reports failure.
    return pos_type(off_type(-1));
}

InputFile::Buffer::pos_type InputFile::Buffer::seekpos(pos_type position, std::ios_base::openmode)
{
    const off_t at = ::lseek(fd_, off_t(position), SEEK_SET);
    if (at < 0)
        return pos_type(off_type(-1));
    // Emptying the buffer makes the next read fetch from the new offset; stale bytes would be
    // returned otherwise. The limit is judged afresh from there.
    position_ = at;
    overLimit_ = false;
    setg(bytes_, bytes_, bytes_);
    return pos_type(at);
}
