/*
 * Replaces a file in one step by writing a temporary file in the same folder and renaming it over
 * the target. open resolves links, removes leftovers and creates the temporary file, write appends
 * to it, and commit syncs, closes and renames. fd_ and temporary_ tell what there is to clean up:
 * discard closes and unlinks whatever they still name, so it can run after a failure, before a
 * reopening and in the destructor alike.
 */
#include "platform/whole_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// sizeof counts the terminating zero, hence the "- 1" wherever the length is used.
constexpr char kSuffix[] = ".tmp";

// A bare file name has no parent path, and an empty one could be neither listed nor opened.
std::filesystem::path folderOf(const std::filesystem::path &path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string temporaryPrefix(const std::filesystem::path &target)
{
    return "." + target.filename().string() + ".";
}

// A temporary file of this target whose process has ended: left by a kill that
// gave no chance to clean up.
bool isStale(const std::string &name, const std::string &prefix)
{
    // For the target "a.trm" the prefix is ".a.trm." (7 characters). ".a.trm.4321.tmp" has 15, so
    // 15 - 7 - 4 = 4 characters remain in the middle: "4321". A name with nothing between prefix
    // and suffix is refused.
    if (name.size() <= prefix.size() + sizeof kSuffix - 1 || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) != 0)
        return false;
    const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - (sizeof kSuffix - 1));
    // Nine digits at most keep the number within stol and pid_t.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
        return false;
    const pid_t owner = pid_t(std::stol(pid));
    // Signal 0 only asks whether the process exists. Just ESRCH means it is gone; EPERM means it
    // runs under another user, and its file must stay.
    return owner != getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
}

void removeStale(const std::filesystem::path &target)
{
    const std::string prefix = temporaryPrefix(target);
    std::error_code error;
    // A removal that fails does not end the walk, as increment sets error anew; only a failing
    // listing does. Neither is reported, since leftovers do not hinder the new write.
    for (std::filesystem::directory_iterator it(folderOf(target), error), end; !error && it != end;
         it.increment(error))
        if (isStale(it->path().filename().string(), prefix))
            std::filesystem::remove(it->path(), error);
}

// A symbolic link stays a link: the file it names is the one replaced.
std::filesystem::path linkTarget(std::filesystem::path path)
{
    std::error_code error;
    // The hop limit ends a circle of links. A relative link counts from the folder of the link
    // itself: /a/b naming "c" leads to /a/c. A link to a missing file yields that file's path,
    // which is then created.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, error); ++hops) {
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = next.is_absolute() ? next : folderOf(path) / next;
    }
    return path;
}

// The rename lives in the folder's entries, so the folder is synced too.
void syncFolder(const std::filesystem::path &target)
{
    const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}

WholeFile::WholeFile(std::string path) : path_(std::move(path)) {}

WholeFile::~WholeFile() { discard(); }

// Sets failed_ so that later write and commit calls return false without overwriting this first
// message.
bool WholeFile::fail(const std::string &what, int error, std::string &message)
{
    message = path_ + ": " + what + " (" + std::strerror(error) + ")";
    failed_ = true;
    discard();
    return false;
}

bool WholeFile::open(std::string &error)
{
    discard();
    failed_ = false;
    const std::filesystem::path target = linkTarget(path_);
    if (target.filename().empty())
        return fail("cannot be written", EISDIR, error);
    // An existing target keeps its permissions; a new one gets the usual ones.
    struct stat status {};
    const bool replacing = ::stat(target.c_str(), &status) == 0;
    if (replacing && !S_ISREG(status.st_mode)) {
        error = path_ + ": is not a regular file";
        return false;
    }
    target_ = target.string();
    removeStale(target);
    // In the target's own folder the rename stays within one file system, as rename requires.
    temporary_ = (folderOf(target) / (temporaryPrefix(target) + std::to_string(getpid()) + kSuffix)).string();
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        const int code = errno;
        // Cleared before fail, whose discard would otherwise unlink a file that this object did
        // not open.
        temporary_.clear();
        return fail("cannot be written", code, error);
    }
    // The mode given to open is narrowed by the umask; fchmod is not, so the old mode returns
    // exactly.
    if (replacing && ::fchmod(fd_, status.st_mode & 07777) != 0)
        return fail("cannot be written", errno, error);
    return true;
}

bool WholeFile::write(const void *bytes, size_t count, std::string &error)
{
    if (fd_ < 0) {
        if (!failed_)
            error = path_ + ": not open for writing";
        return false;
    }
    const char *at = static_cast<const char *>(bytes);
    // The system may take fewer bytes than offered: with 4 of 10 written, the next round offers 6
    // from at + 4. A write of 0 bytes sets no errno and is reported as a full disk.
    for (size_t done = 0; done < count;) {
        const ssize_t written = ::write(fd_, at + done, count - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail("writing failed", written < 0 ? errno : ENOSPC, error);
        done += size_t(written);
    }
    return true;
}

bool WholeFile::commit(std::string &error)
{
    if (fd_ < 0) {
        if (!failed_)
            error = path_ + ": not open for writing";
        return false;
    }
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd_) != 0)
        return fail("writing failed", errno, error);
    const int fd = fd_;
    // Forgotten before close, so that discard, called by fail, cannot close the same number twice.
    fd_ = -1;
    if (::close(fd) != 0)
        return fail("writing failed", errno, error);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail("cannot be replaced", errno, error);
    // The temporary name no longer exists; cleared, it gives the destructor nothing to unlink.
    temporary_.clear();
    syncFolder(target_);
    return true;
}

void WholeFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool writeWholeFile(const std::string &path, std::string_view bytes, std::string &error)
{
    WholeFile file(path);
    return file.open(error) && file.write(bytes, error) && file.commit(error);
}
