#include "framing.h"

#include "raw_peer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace simtest;

QString simulatorProgram()
{
    const QByteArray binaryDir = qgetenv("TRM440_BINARY_DIR");
    const QString dir = binaryDir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(binaryDir);
    return dir + QStringLiteral("/trm440-sim");
}

// Reads stdout lines until one matches; empty when none came in time.
QString awaitLine(QProcess &process, const QRegularExpression &pattern)
{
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
    QProcess sim;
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

TEST(SimProgram, RefusesAnUnknownFault)
{
    if (!QFileInfo::exists(simulatorProgram()))
        GTEST_SKIP() << "build the trm440-sim target first";
    QProcess sim;
    sim.start(simulatorProgram(), {"--tcp-port", "0", "--fault", "sometimes"});
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardError().contains("unknown fault \"sometimes\""));
}

} // namespace
