#include "platform/whole_file.h"

#include "support/file_faults.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const std::string kOld(3000, 'o');

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(put(target, kOld));
    }
    static bool put(const QString &path, const std::string &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    }
    static std::string bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
    }

    QTemporaryDir dir;
    QString target = dir.filePath("run.trl");
    std::string path = target.toStdString();
};
}

// The disk fills up half-way: the old file stays and nothing is left beside it.
TEST_F(WholeFileTest, AWriteThatFailsPartWayLeavesTheOldFile)
{
    WholeFile file(path);
    std::string error;
    ASSERT_TRUE(file.open(error)) << error;
    {
        const FileSizeLimit limit(1000);
        EXPECT_FALSE(file.write(std::string(4000, 'n'), error));
    }
    EXPECT_NE(error.find(path + ": writing failed"), std::string::npos) << error;
    EXPECT_FALSE(file.commit(error));
    EXPECT_EQ(bytesOf(target), kOld);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"run.trl"});
}

TEST_F(WholeFileTest, AnAbandonedWriteLeavesTheOldFile)
{
    {
        WholeFile file(path);
        std::string error;
        ASSERT_TRUE(file.open(error)) << error;
        ASSERT_TRUE(file.write(std::string(5000, 'n'), error));
        EXPECT_EQ(folderEntries(dir.path()).size(), 2) << "the hidden temporary file beside it";
        EXPECT_EQ(bytesOf(target), kOld);
    }
    EXPECT_EQ(bytesOf(target), kOld);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"run.trl"});
}

TEST_F(WholeFileTest, CommitReplacesAndKeepsPermissionsAndLinks)
{
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(writeWholeFile(path, "new", error)) << error;
    EXPECT_EQ(bytesOf(target), "new");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    const QString link = dir.filePath("link.trl");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(writeWholeFile(link.toStdString(), "through the link", error)) << error;
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(target), "through the link");
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"link.trl", "run.trl"}));
}

TEST_F(WholeFileTest, WhatIsNoRegularFileIsNotReplaced)
{
    const QString fifo = dir.filePath("fifo.trl");
    ASSERT_EQ(::mkfifo(fifo.toStdString().c_str(), 0600), 0);
    const QString device = dir.filePath("null.trl");
    ASSERT_TRUE(QFile::link("/dev/null", device));
    for (const QString &path : {fifo, device, dir.path()}) {
        std::string error;
        EXPECT_FALSE(writeWholeFile(path.toStdString(), "x", error));
        EXPECT_EQ(error, path.toStdString() + ": is not a regular file");
    }
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"fifo.trl", "null.trl", "run.trl"}));
}

// A process killed outright leaves its hidden temporary file; the next write of the
// same target removes it once that process is gone, and never one of a live process.
TEST_F(WholeFileTest, TheNextWriteRemovesWhatAKilledWriterLeft)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WholeFile file(path);
        std::string error;
        file.open(error);
        file.write("half", error);
        ::kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QString left = dir.filePath(QStringLiteral(".run.trl.%1.tmp").arg(child));
    ASSERT_TRUE(QFileInfo::exists(left));
    const QString living = dir.filePath(QStringLiteral(".run.trl.%1.tmp").arg(getppid()));
    ASSERT_TRUE(put(living, "a live writer's"));
    EXPECT_EQ(bytesOf(target), kOld);

    std::string error;
    ASSERT_TRUE(writeWholeFile(path, "whole", error)) << error;
    EXPECT_EQ(bytesOf(target), "whole");
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(living));
}
