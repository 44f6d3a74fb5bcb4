// trmctl logs as a script runs it: a separate process against the simulator over
// loopback TCP and over a pseudo-terminal, judged by its output, its files and
// its exit status.
#include "simulator.h"
#include "support/child_process.h"
#include "support/file_faults.h"
#include "support/log_samples.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace {
// Used twice, for --port and in the name of the environment variable TRM440_COM9 that run() sets;
// the two have to agree.
constexpr int kSerialPort = 9;

// One simulator serves both links from the same set of log files, so what is changed over TCP can
// be seen over the serial line. The argument lists from tcp() and serial() choose the link, and
// run() makes either work.
class TrmctlLogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = trmctlProgram();
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << "trmctl is built next to the tests";
        ASSERT_TRUE(dir.isValid());
        SimOptions options;
        options.tcpPort = 0;
        options.serial = true;
        // With no earlier logs, the files a test adds get the numbers 1, 2 and so on, which the
        // expected texts rely on.
        options.earlierLogs = false;
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
    }

    QStringList tcp() const { return {"--host", "127.0.0.1", "--tcp-port", QString::number(sim->tcpPort())}; }
    QStringList serial() const { return {"--port", QString::number(kSerialPort)}; }

    ChildOutcome run(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This leads trmctl's port 9 to the simulator's pseudo-terminal, so no real serial port is
        // opened.
        env.insert(QStringLiteral("TRM440_COM%1").arg(kSerialPort), QString::fromStdString(sim->serialDevice()));
        return runChild(program, arguments, env);
    }

    // All files share one date and differ in the hour, which is how they are told apart in a
    // listing. Type 2 is the current sample format and 1 the older one.
    SimLogFile file(uint8_t hour, uint16_t interval, LogBytes data, uint8_t type = 2)
    {
        SimLogFile f;
        f.interval = interval;
        f.year = 26, f.month = 12, f.day = 14, f.hour = hour, f.minute = 30, f.second = 5;
        f.type = type;
        f.data = std::move(data);
        return f;
    }

    QString program;
    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
};
}

TEST_F(TrmctlLogs, ListGetAndDeleteOverTcpAndSerial)
{
    // 300 samples at 5 s make 1500 s, listed as 00:25:00; the second file's 3 samples at 2 s make
    // 00:00:06.
    sim->addLogFile(file(9, 5, logRun(300)));
    sim->addLogFile(file(13, 2, joined({logSample(10, 9995, 0, 100), logSample(0, 10130, 1000, 0),
                                        logSample(0xFF, 5, 65535, 255)})));
    const QByteArray golden = fileBytes(besideSource(__FILE__, "../app/golden/log_profile_1_22.trl"));
    ASSERT_FALSE(golden.isEmpty());
    // Listing and downloading change nothing in the simulator, so both links must give the same
    // results. The deletion comes after the loop for that reason.
    for (const QStringList &link : {tcp(), serial()}) {
        SCOPED_TRACE(link.join(' ').toStdString());
        ChildOutcome r = run(QStringList{"logs", "list"} + link);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "1 2026-12-14 09:30:05 00:25:00 300 row 1\n"
                         "2 2026-12-14 13:30:05 00:00:06 3 row 2\n");
        // Dropping the two dashes of the first argument gives host.trl and port.trl, so the second
        // pass can't be satisfied by the first one's file.
        const QString path = dir.filePath(link[0].mid(2) + ".trl");
        r = run(QStringList{"logs", "get", "2", path} + link);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        // Mode 1 here, where the golden file's run had mode 3; the rest is the same.
        QByteArray expected = golden;
        expected.replace("Mode 3", "Mode 1");
        EXPECT_EQ(fileBytes(path), expected);
    }
    ChildOutcome r = run(QStringList{"logs", "delete", "1"} + tcp());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    // File 2 moves up to the view's first row.
    r = run(QStringList{"logs", "list"} + serial());
    // The number 2 stays with the file and only its row changes. Commands take the number, so
    // deleting 1 once more finds nothing instead of hitting the file now in row 1.
    EXPECT_EQ(r.out, "2 2026-12-14 13:30:05 00:00:06 3 row 1\n");
    r = run(QStringList{"logs", "delete", "1"} + tcp());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "trmctl logs: there is no log file 1\n");
}

TEST_F(TrmctlLogs, GetAllSavesEveryFileAndGoesOnAfterAFailure)
{
    // The four files are a good one, one of the old type, a damaged one and an empty one. The last
    // shows that the command goes on after both failures.
    sim->addLogFile(file(9, 5, logRun(70)));
    sim->addLogFile(file(10, 5, logRun(3), 1));
    LogBytes bad = logRun(4);
    // This spoils the marker at the start of the second sample, so one good sample comes before it
    // and is kept.
    bad[8] = 0x55;
    sim->addLogFile(file(11, 5, bad));
    sim->addLogFile(file(12, 5, {}));
    // Neither folder exists yet, so "get all" has to create both levels.
    const QString folder = dir.filePath("logs/all");
    const ChildOutcome r = run(QStringList{"logs", "get", "all", folder} + tcp());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Old file type!\n"
                     "Error: Log file incomplete!\nThe download stopped at sample 2 of 4 (wrong sample marker).\n"
                     "1 samples are in " + QDir(folder).filePath("log-3.trl").toStdString() + "\n");
    // The refused old file leaves nothing behind, the damaged one keeps what was read, and the
    // empty one is still saved.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"log-1.trl", "log-3.trl", "log-4.trl"}));
    // A saved file has five header lines and then one line per sample, so the empty log comes to
    // exactly 5.
    EXPECT_EQ(fileBytes(QDir(folder).filePath("log-1.trl")).count('\n'), 5 + 70);
    EXPECT_EQ(fileBytes(QDir(folder).filePath("log-4.trl")).count('\n'), 5);
}

TEST_F(TrmctlLogs, Profile115WritesItsOwnFormat)
{
    // The arguments are IO state, pressure and speed, but the file puts the state last and in hex:
    // 10, 999, 45 becomes 999, 45, 0x0A.
    sim->addLogFile(file(7, 10, joined({oldLogSample(10, 999, 45), oldLogSample(0, 0, 0),
                                        oldLogSample(0x81, 1013, 100)}), 1));
    const QString path = dir.filePath("old.trl");
    const ChildOutcome r = run(QStringList{"logs", "get", "1", path, "--profile", "1.15"} + tcp());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileBytes(path), "TRM440 log file from 2026-12-14 - 07:30:05\nMode 1\nIntervall: 10 sec\nSamples: 3\n"
                               "Pressure [mbar]\tSpeed [%]\tIO-State\n999\t45\t0x0A\n0\t0\t0x00\n1013\t100\t0x81\n");
}

TEST_F(TrmctlLogs, Profile115RefusesTheCurrentFormat)
{
    sim->addLogFile(file(7, 10, logRun(3)));
    const QString path = dir.filePath("current.trl");
    const ChildOutcome r = run(QStringList{"logs", "get", "1", path, "--profile", "1.15"} + tcp());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error: New file type!\nThis log file holds samples of the current format (type 2), which\n"
                     "PC-Program TRM440 V1.15 cannot read. Download it with TR441 (tr441).\n");
    // The refusal must not leave an empty or partial file at the path.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(TrmctlLogs, UsageFileAndLinkErrors)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string err;
    };
    // File 1 has to exist, so that the download to the unwritable path fails because of the path
    // and not because of the number.
    sim->addLogFile(file(9, 5, logRun(2)));
    const std::string usage = "Run \"trmctl logs --help\" for its options.\n";
    // The parent folder doesn't exist. Unlike "get all", a download of one file doesn't create it.
    const QString unwritable = dir.filePath("no-folder/x.trl");
    // Wrong usage and local file errors exit with 2, a log file that the controller doesn't have
    // with 1.
    const Case cases[] = {
        {QStringList{"logs"} + tcp(), 2, "trmctl logs: the action is list, get or delete\n" + usage},
        {QStringList{"logs", "show"} + tcp(), 2, "trmctl logs: the action is list, get or delete\n" + usage},
        {QStringList{"logs", "get", "1"} + tcp(), 2, "trmctl logs: wrong number of arguments\n" + usage},
        {QStringList{"logs", "delete", "1", "--json"} + tcp(), 2, "trmctl logs: --json goes with list\n" + usage},
        {QStringList{"logs", "get", "all", dir.path(), "--json"} + tcp(), 2,
         "trmctl logs: --json goes with list\n" + usage},
        {QStringList{"logs", "delete", "x"} + tcp(), 2,
         "trmctl logs: N is a log file number (0 to 4294967295)\n" + usage},
        {QStringList{"logs", "get", "1", unwritable} + tcp(), 2,
         "Error: Cannot create log file!\n" + unwritable.toStdString() + "\n"},
        {QStringList{"logs", "get", "7", dir.filePath("7.trl")} + tcp(), 1,
         "trmctl logs: there is no log file 7\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ChildOutcome r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// A download killed half-way, as by a user's Ctrl-C or the system's SIGTERM or
// SIGKILL: the earlier download of the file stays whole. SIGTERM and SIGINT clean
// up and say so; SIGKILL leaves at most the hidden temporary file, which the next
// download of the file removes.
TEST_F(TrmctlLogs, AnInterruptedDownloadLeavesTheEarlierFileWhole)
{
    const int samples = 12000;   // 188 blocks
    sim->addLogFile(file(9, 5, logRun(samples)));
    const QString path = dir.filePath("run.trl");
    ChildOutcome r = run(QStringList{"logs", "get", "1", path} + tcp());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QByteArray whole = fileBytes(path);
    ASSERT_EQ(whole.count('\n'), 5 + samples);
    SimFaults slow;
    // Slower replies stretch the download, so that there is time to catch it half-way and send the
    // signal.
    slow.replyDelay = 0.01;
    sim->setFaults(slow);
    struct Case {
        int signal;
        int exitCode;   // -1: killed by the signal
        bool cleansUp;
    };
    // The exit codes follow the shell's 128 plus the signal number: 128 + 15 = 143 and 128 + 2 =
    // 130. SIGKILL comes last because it leaves a temporary file, which would upset the count of
    // two folder entries that the next round waits for.
    for (const Case &c : {Case{SIGTERM, 143, true}, Case{SIGINT, 130, true}, Case{SIGKILL, -1, false}}) {
        SCOPED_TRACE(c.signal);
        ChildProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        child.setProcessEnvironment(env);
        // Taken before the child starts, so that the 40 requests waited for below are this child's
        // own and not those of earlier runs.
        const int before = sim->requestCount();
        child.start(program, QStringList{"logs", "get", "1", path} + tcp());
        ASSERT_TRUE(child.waitForStarted());
        // Half-way: blocks are coming in and the temporary file is being written.
        for (int i = 0; i < 20000 && (sim->requestCount() < before + 40 || folderEntries(dir.path()).size() < 2); ++i)
            QThread::msleep(1);
        // The two entries are the earlier run.trl and the new temporary file. If the wait ran out,
        // the test stops here and doesn't signal a child in an unknown state.
        ASSERT_EQ(folderEntries(dir.path()).size(), 2) << "the download is under way";
        // The process id is kept now because QProcess gives 0 once the child has ended, and the
        // name of the leftover file is checked against it.
        const qint64 pid = child.processId();
        ::kill(pid_t(pid), c.signal);
        const ChildOutcome ended = finishChild(child);
        EXPECT_EQ(ended.exitCode, c.exitCode) << ended.err;
        EXPECT_EQ(fileBytes(path), whole);
        if (c.cleansUp) {
            EXPECT_EQ(ended.err, "trmctl logs: " + path.toStdString() + ": interrupted; the file is as it was before\n");
            EXPECT_EQ(folderEntries(dir.path()), QStringList{"run.trl"});
        } else {
            // The temporary name holds the id of the process that wrote it, so the next download
            // has to recognise a leftover that carries a different id from its own.
            EXPECT_EQ(folderEntries(dir.path()),
                      (QStringList{QStringLiteral(".run.trl.%1.tmp").arg(pid), "run.trl"}));
        }
    }
    // Back to full speed for the last download, which must both replace run.trl with the same
    // content and clear away what the killed child left.
    sim->setFaults(SimFaults{});
    r = run(QStringList{"logs", "get", "1", path} + tcp());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileBytes(path), whole);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"run.trl"});
}
