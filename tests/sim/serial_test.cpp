#include "framing.h"
#include "simulator.h"

#include "raw_peer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using namespace simtest;

// Start byte 02, destination 10, source 00, command 0001 and length 0, both low byte first, then
// two CRC bytes. The reply swaps the addresses and carries length 3 and "abc".
const Bytes kIdentityRequest = hexBytes("02 10 00 01 00 00 00 7B 56");
const Bytes kIdentityReply = hexBytes("02 00 10 01 00 03 00 61 62 63 90 CF");

// The identity is fixed to "abc" because kIdentityReply holds those letters and the CRC over them.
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
    // Both 02 bytes look like the start of a frame. Read that way, the text gives lengths of 27502
    // and 8299, which never arrive, so the simulator must drop these false starts and still find
    // the request behind them.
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
    // Nobody has the terminal open at this moment. The 14 bytes must wait for the next peer, and
    // writing them must not end the serial side.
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

// What a line at baud carries in ms milliseconds, 10 bits a byte (8N1), counting
// the byte under way.
size_t lineCarries(int baud, qint64 ms) { return size_t(ms * baud / 10000) + 1; }

// 200 bytes at 9600 baud, 8N1, take about 208 ms on a real line: however late
// the test looks, it never has more bytes than the line could have carried since
// the send.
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
    EXPECT_LE(first.size(), lineCarries(9600, clock.elapsed()));
    const Bytes rest = peer.read(100, 2000);
    EXPECT_EQ(first.size() + rest.size(), 200u);
    EXPECT_LE(first.size() + rest.size(), lineCarries(9600, clock.elapsed()));
}

// A request of 509 bytes at 9600 baud is on the line for 530 ms; the controller
// answers only once its last byte is through: the reply's start comes after the
// whole request could have crossed the line.
TEST(SimSerial, PacedInputIsHandledAfterItsLineTime)
{
    Simulator sim(serialOptions(9600));
    ASSERT_TRUE(sim.start()) << sim.error();
    RawPtyPeer peer(sim.serialDevice());
    const Bytes request = encodeSimFrame({0x10, 0, 0x0777, Bytes(500, 0x55)});
    QElapsedTimer clock;
    clock.start();
    peer.send(request);
    const Bytes first = peer.read(1, 3000);
    EXPECT_EQ(first, Bytes{0x02});
    EXPECT_LE(request.size(), lineCarries(9600, clock.elapsed()));
}

// Text lines come between exchanges, never inside a reply.
TEST(SimSerial, TraceLinesComeBetweenExchanges)
{
    SimOptions options = serialOptions();
    // A line is due every 50 ms, and the 40 pauses of 10 ms below last at least 400 ms, so several
    // lines fall between the exchanges.
    options.traceLineInterval = 0.05;
    Simulator sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();
    RawPtyPeer peer(sim.serialDevice());
    const std::regex line("TRM: p=\\d+\\.\\d mbar\r\n");
    std::string text;
    for (int i = 0; i < 40; ++i) {
        peer.send(kIdentityRequest);
        Bytes received;
        // Reads byte by byte until the end of the data equals the reply; what came before it is
        // trace text. The size is tested first so that the backward comparison does not run past
        // the start. A line inside the reply would keep the end from matching.
        while (received.size() < kIdentityReply.size() ||
               !std::equal(kIdentityReply.rbegin(), kIdentityReply.rend(), received.rbegin())) {
            const Bytes more = peer.read(1, 1000);
            ASSERT_EQ(more.size(), 1u) << "no whole reply after " << text;
            received.push_back(more[0]);
        }
        text.append(received.begin(), received.end() - std::ptrdiff_t(kIdentityReply.size()));
        QThread::msleep(10);
    }
    const Bytes rest = peer.read(100, 200);
    text.append(rest.begin(), rest.end());
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, line)) << text;
    // The last read may stop in the middle of a line, so the text is cut after its last line feed.
    // What remains must be whole trace lines and nothing else. The search above guarantees that
    // there is a line feed.
    EXPECT_TRUE(std::regex_match(text.substr(0, text.rfind('\n') + 1), std::regex("(TRM: p=\\d+\\.\\d mbar\r\n)*")))
        << text;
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
    // The peer still holds the device open here. is_symlink looks at the link itself, so a link
    // left behind would be found even if its target were gone.
    sim.stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

} // namespace
