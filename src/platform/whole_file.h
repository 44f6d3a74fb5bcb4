#pragma once

// Files that replace their target only when whole: the bytes go to a hidden
// temporary file beside the target (".NAME.PID.tmp"), which is flushed, synced and
// then renamed over the target. Until the rename the old file stays as it was; a
// write that fails or is abandoned removes the temporary file. One left by a process
// that was killed outright is hidden, and the next write of the same target removes
// it once its process is gone. A symbolic link at the path stays: the file it names
// is replaced; a path that names no regular file (a device, a FIFO) is refused.

#include <cstddef>
#include <string>
#include <string_view>

class WholeFile {
public:
    explicit WholeFile(std::string path);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Creates the temporary file; false with error set when it cannot.
    bool open(std::string &error);
    // Appends bytes; false with error set on the first failure (every later call fails too).
    bool write(const void *bytes, size_t count, std::string &error);
    bool write(std::string_view text, std::string &error) { return write(text.data(), text.size(), error); }
    // Syncs and renames over the target; false with error set when any step failed,
    // and the target is then untouched.
    bool commit(std::string &error);
    // Drops what was written; the target is untouched.
    void discard();

    const std::string &path() const { return path_; }
    const std::string &temporaryPath() const { return temporary_; }

private:
    bool fail(const std::string &what, int error, std::string &message);

    std::string path_;
    std::string target_;  // path_, or the file a symbolic link at path_ names
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
};

// The whole of bytes as the file at path; false with error set when it could not.
bool writeWholeFile(const std::string &path, std::string_view bytes, std::string &error);
