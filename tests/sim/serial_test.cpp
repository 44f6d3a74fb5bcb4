#include "framing.h"
#include "simulator.h"

#include "raw_peer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace simtest;

const Bytes kIdentityRequest = hexBytes("02 10 00 01 00 00 00 7B 56");
const Bytes kIdentityReply = hexBytes("02 00 10 01 00 03 00 61 62 63 90 CF");

SimOptions serialOptions(int baud = 0, const std::string &link = {})
{
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    options.serialBaud = baud;
    options.serialLink = link;
    options.identity = "abc";
    return options;
}

TEST(SimSerial, AnswersOnThePseudoTerminal)
{
    Simulator sim(serialOptions());
    ASSERT_TRUE(sim.start()) << sim.error();
    EXPECT_EQ(sim.tcpPort(), -1);
    RawPtyPeer peer(sim.serialDevice());
    ASSERT_TRUE(peer.opened()) << sim.serialDevice();
    Bytes stream = bytesOf("\x02\x02 junk ");
    stream.insert(stream.end(), kIdentityRequest.begin(), kIdentityRequest.end());
    peer.send(stream);
    EXPECT_EQ(peer.read(kIdentityReply.size()), kIdentityReply);
}

// The program closes and reopens its port; the line must stay usable.
TEST(SimSerial, SurvivesTheProgramClosingThePort)
{
    Simulator sim(serialOptions());
    ASSERT_TRUE(sim.start()) << sim.error();
    {
        RawPtyPeer first(sim.serialDevice());
        ASSERT_TRUE(first.opened());
    }
    sim.sendSerialText("while closed\r\n");
    RawPtyPeer second(sim.serialDevice());
    ASSERT_TRUE(second.opened());
    EXPECT_EQ(second.read(14), bytesOf("while closed\r\n"));
    second.send(kIdentityRequest);
    EXPECT_EQ(second.read(kIdentityReply.size()), kIdentityReply);
}

TEST(SimSerial, NoiseComesBeforeTheReplyOnTheLine)
{
    Simulator sim(serialOptions());
    ASSERT_TRUE(sim.start()) << sim.error();
    SimFaults faults;
    faults.noiseBeforeReply = "Trace line\r\n";
    sim.setFaults(faults);
    RawPtyPeer peer(sim.serialDevice());
    peer.send(kIdentityRequest);
    Bytes expected = bytesOf("Trace line\r\n");
    expected.insert(expected.end(), kIdentityReply.begin(), kIdentityReply.end());
    EXPECT_EQ(peer.read(expected.size()), expected);
}

// 200 bytes at 9600 baud, 8N1, take about 208 ms on a real line.
TEST(SimSerial, PacedOutputTakesTheLineTime)
{
    Simulator sim(serialOptions(9600));
    ASSERT_TRUE(sim.start()) << sim.error();
    RawPtyPeer peer(sim.serialDevice());
    const std::string text(200, 'x');
    QElapsedTimer clock;
    clock.start();
    sim.sendSerialText(text);
    const Bytes first = peer.read(100, 2000);
    const qint64 half = clock.elapsed();
    EXPECT_EQ(peer.read(100, 2000).size() + first.size(), 200u);
    EXPECT_GE(half, 100);
    EXPECT_GE(clock.elapsed(), 205);
}

TEST(SimSerial, LinkPointsToTheDeviceAndIsRemovedAtStop)
{
    QTemporaryDir dir;
    const std::string link = dir.filePath(QStringLiteral("ttyTRM")).toStdString();
    Simulator sim(serialOptions(0, link));
    ASSERT_TRUE(sim.start()) << sim.error();
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.serialDevice());
    RawPtyPeer peer(link);
    peer.send(kIdentityRequest);
    EXPECT_EQ(peer.read(kIdentityReply.size()), kIdentityReply);
    sim.stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

} // namespace
