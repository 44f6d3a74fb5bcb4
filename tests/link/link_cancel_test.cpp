// A link's cancel flag ends an exchange with a silent controller from another
// thread, and the unsolicited serial text a link holds stays bounded.
#include "link/link.h"
#include "link/serial_transport.h"
#include "link/tcp_transport.h"
#include "platform/clock.h"
#include "platform/rs232.h"
#include "support/proto_records.h"
#include "support/serial_sim.h"
#include "support/silent_peers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {
constexpr int kPort = 9;
constexpr double kLongTimeout = 10;  // a read that is not cancelled waits this long
constexpr double kCancelAfter = 0.1;
// Generous: a cancelled exchange ends in a few ms; an uncancelled one would take 30 s.
constexpr double kEndsWithin = 1.0;

class LinkCancelTest : public ::testing::Test {
protected:
    void TearDown() override { link.close(); }

    void openSerial()
    {
        ASSERT_FALSE(pty.device().empty());
        env.mapPort(kPort, pty.device());
        SerialPort port;
        ASSERT_EQ(port.OpenComConfig(kPort, "", 38400, kParityNone, 8, 1, 128, 128), 0);
        port.SetComTime(kLongTimeout);
        link.attach(std::make_unique<SerialTransport>(std::move(port)));
    }

    // Seconds the exchange took after the cancel from another thread.
    double exchangeCancelledAfter(double delay)
    {
        std::thread canceller([this, delay] {
            Delay(delay);
            link.cancel();
        });
        const double start = Timer();
        result = link.exchange(identityRequest()).result;
        const double took = Timer() - start;
        canceller.join();
        return took - delay;
    }

    ScopedEnv env;
    SilentPty pty;
    Link link;
    int result = 0;
};

TEST_F(LinkCancelTest, SerialExchangeWithASilentControllerEndsOnCancel)
{
    openSerial();
    QuietMode quiet(link);
    EXPECT_LT(exchangeCancelledAfter(kCancelAfter), kEndsWithin);
    EXPECT_NE(result, kProtoOk);
    EXPECT_TRUE(link.cancelled());
}

TEST_F(LinkCancelTest, TcpExchangeWithASilentControllerEndsOnCancel)
{
    SilentServer server;
    ASSERT_NE(server.port(), 0u);
    auto line = std::make_unique<TcpTransport>();
    ASSERT_EQ(line->connect("127.0.0.1", server.port(), 1000), 0);
    link.attach(std::move(line));
    QuietMode quiet(link);
    EXPECT_LT(exchangeCancelledAfter(kCancelAfter), kEndsWithin);
    EXPECT_NE(result, kProtoOk);
}

// The flag holds until cleared: a later exchange and a pause end at once; after
// clearCancel the link waits its time again.
TEST_F(LinkCancelTest, CancelIsStickyUntilCleared)
{
    openSerial();
    serialPortOf(link)->SetComTime(0.2);
    QuietMode quiet(link);
    link.cancel();
    double start = Timer();
    EXPECT_NE(link.exchange(identityRequest()).result, kProtoOk);
    EXPECT_FALSE(link.pause(5));
    EXPECT_LT(Timer() - start, kEndsWithin);

    link.clearCancel();
    EXPECT_FALSE(link.cancelled());
    start = Timer();
    EXPECT_TRUE(link.pause(0.05));
    EXPECT_NE(link.exchange(identityRequest()).result, kProtoOk);
    EXPECT_GE(Timer() - start, 3 * 0.2);  // three attempts, each waiting its time-out
}

// More text than the link holds: the newest lines are kept, the oldest dropped and counted.
TEST_F(LinkCancelTest, UnsolicitedSerialTextIsCappedOldestFirst)
{
    openSerial();
    const std::string filler(98, 'x');
    constexpr int kLines = 2000;  // 200 kB of 100-byte lines, past the cap
    constexpr int kChunk = 20;
    for (int i = 0; i < kLines; i += kChunk) {
        std::string chunk;
        for (int j = i; j < i + kChunk; ++j) {
            const std::string number = std::to_string(j);
            chunk += number + filler.substr(number.size()) + "\r\n";
        }
        ASSERT_TRUE(pty.write(chunk));
        link.transport()->discardInput();
    }
    const std::string text = link.takeText();
    EXPECT_LE(text.size(), SerialTransport::kTextCap);
    const long kept = long(text.size() / 100);
    EXPECT_EQ(link.droppedTextLines() + kept, kLines);
    EXPECT_GT(link.droppedTextLines(), 0);
    EXPECT_EQ(text.substr(text.size() - 100, 4), std::to_string(kLines - 1));
    EXPECT_EQ(text.substr(0, 100), std::to_string(kLines - kept) + filler.substr(std::to_string(kLines - kept).size()) + "\r\n");
}

// A line that never ends cannot fill the memory either.
TEST_F(LinkCancelTest, EndlessLineIsDropped)
{
    openSerial();
    const std::string chunk(4096, 'y');
    for (size_t sent = 0; sent < 2 * SerialTransport::kTextCap; sent += chunk.size()) {
        ASSERT_TRUE(pty.write(chunk));
        link.transport()->discardInput();
    }
    EXPECT_LE(link.takeText().size(), SerialTransport::kTextCap);
    EXPECT_GE(link.droppedTextLines(), 1);
}
}
