#pragma once

// A disk that fills up in the middle of a write, for tests of the writers: no file
// may grow past a given size, so a write beyond it fails (EFBIG) part-way, as on a
// full disk. SIGXFSZ is ignored meanwhile, so the write fails instead of the process.

#include "support/child_process.h"

#include <QDir>
#include <QStringList>

#include <csignal>
#include <ostream>

#include <sys/resource.h>

// In this process, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// In a child the process starts.
inline void limitChildFileSize(ChildProcess &process, rlim_t bytes)
{
    process.setChildSetup([bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
}

// Every entry of a folder, hidden ones too: what a writer left beside its file.
inline QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Lists of names read in a failure message as names.
inline void PrintTo(const QStringList &names, std::ostream *out) { *out << '[' << names.join(", ").toStdString() << ']'; }
