// trmctl's readers of the files a user names, given what no reader may take: each
// ends at once with exit status 2 and one line naming the file and the reason.
#include "device/run_record.h"
#include "firmware/hex_image.h"
#include "support/child_process.h"
#include "support/refused_files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct Reader {
    const char *name;            // as trmctl names itself in the refusal
    QStringList before, after;   // the arguments around the file
    int64_t longest;             // -1: no limit
};

// Nothing listens on port 1 of loopback: a reader that reached the link would fail
// with status 3, not 2.
const QStringList kNoController{"--host", "127.0.0.1", "--tcp-port", "1"};
}

TEST(TrmctlRefusedFiles, EveryReaderRefusesWhatIsNoFileOfItsKind)
{
    const Reader readers[] = {
        {"settings show", {"settings", "show"}, {}, -1},
        {"settings", {"settings", "write"}, kNoController, -1},
        {"hex", {"hex"}, {}, kFirmwareFileLongest},
        {"flash", {"flash", "write"}, kNoController, kFirmwareFileLongest},
        {"record show", {"record", "show"}, {}, kRunFileLongest},
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const RefusedFile &file : refusedFiles(dir.path(), reader.longest)) {
            SCOPED_TRACE(file.kind);
            const ChildOutcome r =
                runChild(trmctlProgram(), reader.before + QStringList{file.path} + reader.after,
                         QProcessEnvironment::systemEnvironment());
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "trmctl " + std::string(reader.name) + ": " + file.path.toStdString() + file.reason + "\n");
        }
    }
}

// A settings file is read as its first 232 bytes and never more: a file of 4 GiB
// loads as quickly as one of 232 bytes.
TEST(TrmctlRefusedFiles, ASettingsFileIsReadAsItsFirstRecordWhateverItsLength)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("huge.trm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(int64_t(4) << 30));
    file.close();
    const ChildOutcome r = runChild(trmctlProgram(), {"settings", "show", file.fileName()},
                                    QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("hysteresis"), std::string::npos) << r.out;
}
