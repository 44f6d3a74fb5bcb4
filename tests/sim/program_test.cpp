#include "framing.h"

#include "raw_peer.h"
#include "sim_fixture.h"
#include "support/child_process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>

namespace {

using namespace simtest;

QString simulatorProgram()
{
    // qgetenv gives an empty value for an unset variable as well as for an empty one, so both fall
    // back to the test program's own directory.
    const QByteArray binaryDir = qgetenv("TRM440_BINARY_DIR");
    const QString dir = binaryDir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(binaryDir);
    return dir + QStringLiteral("/trm440-sim");
}

// Reads stdout lines until one matches; empty when none came in time.
QString awaitLine(QProcess &process, const QRegularExpression &pattern)
{
    // Buffered lines are used up before waiting, as several can arrive at once with nothing after
    // them. The 5 s apply to each wait, not to the whole search, and lines that do not match are
    // lost.
    while (process.canReadLine() || process.waitForReadyRead(5000)) {
        const QString line = QString::fromLocal8Bit(process.readLine()).trimmed();
        if (pattern.match(line).hasMatch())
            return line;
    }
    return {};
}

TEST(SimProgram, ServesTcpAndSerialWithFaultsAndEndsOnSigterm)
{
    if (!QFileInfo::exists(simulatorProgram()))
        GTEST_SKIP() << "build the trm440-sim target first";
    ChildProcess sim;
    sim.start(simulatorProgram(), {"--tcp-port", "0", "--serial", "--identity", "abc", "--error-cmd", "0x0200",
                                   "--error-code", "7"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    const QString tcp = awaitLine(sim, QRegularExpression(QStringLiteral("^tcp: 127\\.0\\.0\\.1:\\d+$")));
    const QString serial = awaitLine(sim, QRegularExpression(QStringLiteral("^serial: /dev/pts/\\d+$")));
    ASSERT_FALSE(tcp.isEmpty());
    ASSERT_FALSE(serial.isEmpty());

    RawTcpPeer peer(tcp.section(QLatin1Char(':'), -1).toInt());
    ASSERT_TRUE(peer.connected());
    const Bytes identity = hexBytes("02 00 10 01 00 03 00 61 62 63 90 CF");
    peer.send(hexBytes("02 10 00 01 00 00 00 7B 56"));
    EXPECT_EQ(peer.read(identity.size()), identity);
    const Bytes error = encodeSimFrame({0, 0x10, 0xFFFF, {7, 0, 0, 0}});
    peer.send(hexBytes("02 10 00 00 02 00 00 78 FF"));
    EXPECT_EQ(peer.read(error.size()), error);

    RawPtyPeer line(serial.section(QLatin1Char(' '), 1).toStdString());
    ASSERT_TRUE(line.opened());
    line.send(hexBytes("02 10 00 01 00 00 00 7B 56"));
    EXPECT_EQ(line.read(identity.size()), identity);

    ::kill(pid_t(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

// Every usage error ends with 2, whichever part of the command line it is in.
TEST(SimProgram, UsageErrorsExitWithTwo)
{
    if (!QFileInfo::exists(simulatorProgram()))
        GTEST_SKIP() << "build the trm440-sim target first";
    struct Case {
        QStringList arguments;
        const char *says;
    };
    const Case cases[] = {
        {{"--tcp-port", "0", "--fault", "sometimes"}, "unknown fault \"sometimes\""},
        {{"--bogus"}, "Unknown option 'bogus'"},
        {{"--tcp-port"}, "Missing value after '--tcp-port'"},
        {{"--tcp-port", "x"}, "--tcp-port needs a number"},
        {{"--tcp-port", "0", "extra"}, "unexpected argument \"extra\""},
        // Values that would never take effect.
        {{"--fault-every", "0"}, "--fault-every needs a number from 1 to 2147483647, not \"0\""},
        {{"--fault-every", "-1"}, "--fault-every needs a number from 1 to"},
        {{"--fault-cmd", "0x10000"}, "--fault-cmd needs a number from 0 to 65535, not \"0x10000\""},
        {{"--fault-cmd", "-1"}, "--fault-cmd needs a number from 0 to 65535"},
        {{"--corrupt-write", "0x123"}, "--corrupt-write needs an address of the flash window"},
        {{"--corrupt-write", "0x08200000"}, "--corrupt-write needs an address of the flash window"},
        {{"--corrupt-write", "0x0801FFFF"}, "--corrupt-write needs an address of the flash window"},
        {{"--inputs", "256"}, "--inputs needs a number from 0 to 255, not \"256\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        ChildProcess sim;
        sim.start(simulatorProgram(), c.arguments);
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 2);
        const QByteArray err = sim.readAllStandardError();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    }
    ChildProcess version;
    version.start(simulatorProgram(), {"--version"});
    ASSERT_TRUE(version.waitForFinished(5000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_EQ(version.readAllStandardOutput().toStdString(), "trm440-sim 1.22\n");
}

// Without the file no password is accepted; the simulator says why at once.
TEST(SimProgram, WarnsWithoutASiteConfiguration)
{
    if (!QFileInfo::exists(simulatorProgram()))
        GTEST_SKIP() << "build the trm440-sim target first";
    QTemporaryDir dir;
    for (const bool withConfig : {false, true}) {
        SCOPED_TRACE(withConfig ? "with trm440.ini" : "without");
        const QString config = dir.filePath(QStringLiteral("trm440.ini"));
        if (withConfig)
            std::ofstream(config.toStdString()) << "[password]\nTransformMultiplier=3\n";
        ChildProcess sim;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRM440_CONFIG"), config);
        sim.setProcessEnvironment(environment);
        sim.start(simulatorProgram(), {"--tcp-port", "0"});
        ASSERT_FALSE(awaitLine(sim, QRegularExpression(QStringLiteral("^tcp: "))).isEmpty());
        ::kill(pid_t(sim.processId()), SIGTERM);
        ASSERT_TRUE(sim.waitForFinished(5000));
        const QByteArray warning = "trm440-sim: no site configuration (trm440.ini) found: no access level is "
                                   "granted and the factory unlock is refused.\n";
        EXPECT_EQ(sim.readAllStandardError(), withConfig ? QByteArray() : warning);
    }
}

// Every option, with a text of its own.
TEST(SimProgram, HelpDocumentsEveryOption)
{
    if (!QFileInfo::exists(simulatorProgram()))
        GTEST_SKIP() << "build the trm440-sim target first";
    ChildProcess sim;
    sim.start(simulatorProgram(), {"--help"});
    ASSERT_TRUE(sim.waitForFinished(5000));
    const QString help = QString::fromLocal8Bit(sim.readAllStandardOutput());
    for (const char *option :
         {"tcp-port", "tcp-address", "no-tcp", "serial", "serial-link", "baud", "trace-lines", "udp-address", "udp-port",
          "udp-name", "udp-answers", "identity", "sw-version", "hw-version", "boot-version", "notice", "mac", "errors",
          "inputs", "runtime", "settings", "factory", "log-interval", "no-earlier-logs", "flash-dump", "restart-time",
          "user-code", "admin-code", "password-tries", "password-delay", "seed", "trace", "silent", "drop-every",
          "fault", "error-cmd", "error-code", "delay", "close-after", "close-at", "noise"}) {
        const QRegularExpression line(QStringLiteral("--%1( <[A-Z]+>)? +\\S").arg(QLatin1String(option)));
        EXPECT_TRUE(line.match(help).hasMatch()) << option;
    }
}

// The options reach the controller; the flash is dumped on the way out; the
// trace names commands and lengths but never a code.
TEST(SimProgram, OptionsTraceAndFlashDump)
{
    if (!QFileInfo::exists(simulatorProgram()))
        GTEST_SKIP() << "build the trm440-sim target first";
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("trm440.ini"));
    std::ofstream(config.toStdString()) << "[password]\nTransformMultiplier=" << kTestMultiplier
                                        << "\nTransformAddend=" << kTestAddend << "\n";
    const QString dump = dir.filePath(QStringLiteral("flash.bin"));
    ChildProcess sim;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRM440_CONFIG"), config);
    sim.setProcessEnvironment(environment);
    sim.start(simulatorProgram(), {"--tcp-port", "0", "--errors", "3,17,0xFF8B0001", "--mac", "02:54:52:41:23:45",
                                   "--user-code", "4711", "--trace", "--flash-dump", dump});
    ASSERT_TRUE(sim.waitForStarted(5000));
    const QString tcp = awaitLine(sim, QRegularExpression(QStringLiteral("^tcp: 127\\.0\\.0\\.1:\\d+$")));
    ASSERT_FALSE(tcp.isEmpty());
    RawTcpPeer peer(tcp.section(QLatin1Char(':'), -1).toInt());
    ASSERT_TRUE(peer.connected());

    EXPECT_EQ(exchange(peer, 0x000F, {0})->payload, le32(3) + le32(17) + le32(0xFF8B0001));
    EXPECT_EQ(exchange(peer, 0x010F)->payload, (Bytes{0x02, 0x54, 0x52, 0x41, 0x23, 0x45}));
    const uint32_t code = transformedCode(4711);
    EXPECT_EQ(exchange(peer, 0x0409, le32(code) + Bytes{1})->payload, Bytes{1});

    ::kill(pid_t(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    const QString trace = QString::fromLocal8Bit(sim.readAllStandardError());
    EXPECT_TRUE(trace.contains(QStringLiteral("request cmd 0x0409 len 5, reply cmd 0x0409 len 1"))) << trace.toStdString();
    for (const QString &secret : {QStringLiteral("4711"), QString::number(code, 16), QString::number(code)})
        EXPECT_FALSE(trace.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
    EXPECT_EQ(QFileInfo(dump).size(), 0x1E0000);
}

} // namespace
