// The trmctl program as a script would run it.
#include "firmware/hex_image.h"
#include "firmware/hex_records.h"
#include "support/child_process.h"
#include "support/file_faults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace hexrec;

namespace {
// An exitCode of -1 stands both for a child that timed out and for one ended by a signal, so it
// can't be mistaken for the 0, 1 or 2 that the tests expect.
struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// A test writes its inputs with file(), hands the returned paths to run() and compares the
// Outcome. The temporary folder belongs to the fixture object, so tests can reuse names such as
// fw.s37 without meeting another test's files, and the folder goes when the fixture is destroyed.
class TrmctlHex : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is built from the running test binary's folder, not looked up through PATH, so
        // a trmctl installed elsewhere on the machine isn't picked up. It needs a QCoreApplication
        // to exist already.
        program_ = QCoreApplication::applicationDirPath() + "/trmctl";
        ASSERT_TRUE(QFileInfo(program_).isExecutable()) << "trmctl is built next to the tests";
        ASSERT_TRUE(dir_.isValid());
    }

    // Returns the full path of the written file. The QFile is closed as it goes out of scope,
    // which flushes the text, so a child started afterwards reads the whole of it. A file of the
    // same name is overwritten.
    QString file(const QString &name, const std::string &text)
    {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        return f.fileName();
    }

    // fileLimit: no file of trmctl's may grow past it (0: no limit).
    Outcome run(const QStringList &arguments, rlim_t fileLimit = 0)
    {
        ChildProcess process;
        // The limit goes onto the process object before start(), because it has to be in force in
        // the child before trmctl opens its output.
        if (fileLimit != 0)
            limitChildFileSize(process, fileLimit);
        process.start(program_, arguments);
        Outcome result;
        // A child that hangs for 30 seconds is killed and then waited for, so that it isn't still
        // running when the QProcess is destroyed. The result keeps -1 and empty texts, and the
        // test fails through ADD_FAILURE.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "trmctl did not finish";
            return result;
        }
        // Qt's exitCode() has a meaning only after a normal exit, so a crash is mapped to -1 here.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput().toStdString();
        result.err = process.readAllStandardError().toStdString();
        return result;
    }

    QString program_;
    QTemporaryDir dir_;
};
}

TEST_F(TrmctlHex, ReportsTheLoadAndWritesTheWindow)
{
    // The records are out of address order on purpose: 32 bytes at 0x08020010, two that end on the
    // last flash address, then one at 0x08020000. They add up to the 35 bytes reported. "highest"
    // comes from the second record, while "end" follows the record loaded last: 0x08020000 + 1 =
    // 0x08020001.
    const std::string text = srec('3', 0x08020010, pattern(32, 1)) + srec('3', kFlashLast - 1, {0xA5, 0x5A})
                             + srec('3', 0x08020000, {0x11});
    const QString image = dir_.filePath("image.bin");
    const Outcome r = run({"hex", file("fw.s37", text), "--out", image});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "result: 0 OK\n"
                     "loaded: 35 bytes (0%)\n"
                     "lowest: 0x08020000\n"
                     "highest: 0x081FFFFF\n"
                     "end: 0x08020001\n");
    QFile out(image);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Addresses that no record covers must read 0xFF, so the image starts out filled with it and
    // just the 35 loaded bytes are set. An index is the address less 0x08020000, so 0x08020010
    // lands at 0x10.
    QByteArray expected(kFlashWindowSize, char(0xFF));
    expected[0] = 0x11;
    for (int i = 0; i < 32; ++i)
        expected[0x10 + i] = char(pattern(32, 1)[size_t(i)]);
    expected[kFlashWindowSize - 2] = char(0xA5);
    expected[kFlashWindowSize - 1] = char(0x5A);
    EXPECT_EQ(out.readAll(), expected);
}

TEST_F(TrmctlHex, FailuresExitNonZero)
{
    // The linear address record supplies the upper half 0x0802, so offset 0 means 0x08020000 and
    // 16 bytes reach 0x0802000F. No end record follows, which is what makes the load fail although
    // its data was read.
    const std::string intel = ihexLinear(0x0802) + ihex(0, 0, pattern(16, 1));
    // Exit code 1 means that the file was read but didn't load, 2 that the command line was wrong
    // or the file couldn't be read. Standard output is compared whole, whereas err is a part that
    // must occur in standard error.
    const struct {
        QStringList arguments;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {{"hex", file("noend.hex", intel)},
         1,
         "result: -1 Unexpected EOF\nloaded: 16 bytes (0%)\nlowest: 0x08020000\nhighest: 0x0802000F\n"
         "end: 0x08020010\n",
         "Unexpected EOF"},
        {{"hex", file("text.txt", "hello\n")}, 1, "", "Wrong file format found - EXIT\n"},
        {{"hex", file("empty.hex", "")}, 1, "", "Wrong file format found - EXIT\n"},
        {{"hex", dir_.filePath("missing.hex")}, 2, "", "missing.hex: cannot be read (No such file or directory)\n"},
        {{"hex"}, 2, "", "expected one FILE"},
        {{"hex", "--bogus", "x"}, 2, "", "Unknown option"},
        {{"nonsense"}, 2, "", "unknown command"},
        {{}, 2, "", "Usage: trmctl"},
    };
    for (const auto &c : cases) {
        const Outcome r = run(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
    }
    const QString image = dir_.filePath("not-written.bin");
    // The 16 data bytes do load before the missing end record is noticed, so this shows that a
    // partly loaded image isn't written out.
    EXPECT_EQ(run({"hex", file("bad.hex", intel), "-o", image}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(image)) << "a failed load writes no image";
}

TEST_F(TrmctlHex, HelpDocumentsTheCommand)
{
    // Help that was asked for goes to standard output with exit code 0; the same program without
    // arguments prints its usage to standard error and exits with 2.
    const Outcome top = run({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("hex"), std::string::npos);
    const Outcome hex = run({"hex", "--help"});
    EXPECT_EQ(hex.exitCode, 0);
    EXPECT_NE(hex.out.find("Usage: trmctl hex [--out IMAGE.bin] FILE"), std::string::npos);
    EXPECT_EQ(hex.err, "");
}

// The disk fills up half-way through the window image: the image written before stays.
TEST_F(TrmctlHex, AnImageThatCannotBeWrittenWholeLeavesTheEarlierOne)
{
    const std::string text = srec('3', 0x08020000, {0x11, 0x22});
    const QString hex = file("fw.s37", text);
    const QString image = dir_.filePath("image.bin");
    Outcome r = run({"hex", hex, "--out", image});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QFile written(image);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();
    // The full window size shows that the first image is complete, and it has to exceed the limit
    // set below for the second run to fail.
    ASSERT_EQ(before.size(), kFlashWindowSize);
    // The data differs from the first file's 0x11 0x22, so an image that was replaced after all
    // would show in the comparison.
    const QString again = file("fw2.s37", srec('3', 0x08020000, {0x33}));
    // 1 << 20 is 1048576 bytes, less than the window from 0x08020000 to 0x081FFFFF, which takes
    // 1966080. The write therefore fails part of the way through, not at the start.
    r = run({"hex", again, "--out", image}, 1 << 20);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "trmctl hex: " + image.toStdString() + ": writing failed (File too large)\n");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    // The listing also proves that the failed run left no partial or temporary file beside the
    // image.
    EXPECT_EQ(folderEntries(dir_.path()), (QStringList{"fw.s37", "fw2.s37", "image.bin"}));
}
