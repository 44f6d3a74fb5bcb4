// A link's cancel flag ends an exchange with a silent controller from another
// thread, and the unsolicited serial text a link holds stays bounded and whole.
#include "link/link.h"
#include "link/serial_transport.h"
#include "link/tcp_transport.h"
#include "platform/rs232.h"
#include "support/proto_records.h"
#include "support/serial_sim.h"
#include "support/silent_peers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kPort = 9;
// A read that missed the cancel would hold the test past ctest's time-out.
constexpr double kLongTimeout = 600;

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

    // An exchange cancelled from another thread once its first request is on the
    // line; what the controller got, sent() tells.
    template <typename Peer>
    void exchangeCancelledMidWait(Peer &peer)
    {
        std::thread canceller([this, &peer] {
            while (requestsIn(sent += peer.takeSent()) == 0)
                std::this_thread::yield();
            link.cancel();
        });
        ProtoMessage request = identityRequest();
        result = link.exchange(request);
        canceller.join();
        sent += peer.takeSent();
    }

    ScopedEnv env;
    SilentPty pty;
    Link link;
    int result = 0;
    std::string sent;  // to the controller
};

// The cancel ends the exchange in its first attempt's wait (of 600 s over the
// serial line, 2 s over TCP): one request, not three.
TEST_F(LinkCancelTest, SerialExchangeWithASilentControllerEndsOnCancel)
{
    openSerial();
    QuietMode quiet(link);
    exchangeCancelledMidWait(pty);
    EXPECT_EQ(requestsIn(sent), 1u);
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
    exchangeCancelledMidWait(server);
    EXPECT_EQ(requestsIn(sent), 1u);
    EXPECT_NE(result, kProtoOk);
}

// The flag holds until cleared: a later exchange asks nothing and a pause ends at
// once (one of an hour: a pause that missed the flag would hold the test till its
// time-out); after clearCancel the link makes its three attempts again.
TEST_F(LinkCancelTest, CancelIsStickyUntilCleared)
{
    openSerial();
    serialPortOf(link)->SetComTime(0.2);
    QuietMode quiet(link);
    link.cancel();
    ProtoMessage request = identityRequest();
    EXPECT_NE(link.exchange(request), kProtoOk);
    EXPECT_FALSE(link.pause(3600));
    EXPECT_EQ(requestsIn(pty.takeSent()), 0u);

    link.clearCancel();
    EXPECT_FALSE(link.cancelled());
    EXPECT_TRUE(link.pause(0.05));
    request = identityRequest();
    EXPECT_NE(link.exchange(request), kProtoOk);
    EXPECT_EQ(requestsIn(pty.takeSent()), 3u);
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
// The controller's lines of 100 bytes, "line N xxx...\r\n", numbered from first.
std::string numberedLines(int first, int count)
{
    std::string text;
    for (int n = first; n < first + count; ++n) {
        std::string line = "line " + std::to_string(n) + " ";
        line.resize(98, 'x');
        text += line + "\r\n";
    }
    return text;
}

// The numbers of the lines in text; fails the test on any line that is not whole.
std::vector<int> wholeLineNumbers(const std::string &text)
{
    static const std::regex whole("line (\\d+) x+\r\n");
    std::vector<int> numbers;
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = text.find("\r\n", begin);
        const std::string line = text.substr(begin, end == std::string::npos ? end : end + 2 - begin);
        std::smatch match;
        if (line.size() != 100 || !std::regex_match(line, match, whole)) {
            ADD_FAILURE() << "not a whole line: " << line;
            return numbers;
        }
        numbers.push_back(std::stoi(match[1]));
        begin += line.size();
    }
    return numbers;
}

// Chunks that end anywhere in a line (in its number, its text, between its
// carriage return and line feed), taken by the discard before a request and by
// the reader in turn: every line comes whole, once and in order, and none is run
// into the next.
TEST_F(LinkCancelTest, TextLinesComeWholeWhereverAChunkEnds)
{
    openSerial();
    constexpr int kLines = 60;
    const std::string text = numberedLines(0, kLines);
    const size_t cuts[] = {3, 6, 50, 98, 99, 100, 101, 257, 1};
    std::vector<int> taken;
    size_t sent = 0;
    for (int round = 0; sent < text.size(); ++round) {
        const size_t size = std::min(cuts[round % std::size(cuts)], text.size() - sent);
        ASSERT_TRUE(pty.write(text.substr(sent, size)));
        sent += size;
        // The pseudo-terminal hands the bytes on by itself: wait till they are there.
        while (serialPortOf(link)->GetInQLen() < 1)
            std::this_thread::yield();
        if (round % 2 == 0)
            link.transport()->discardInput();
        for (const int n : wholeLineNumbers(link.takeText()))
            taken.push_back(n);
    }
    while (taken.size() < size_t(kLines)) {
        link.transport()->discardInput();
        const std::vector<int> more = wholeLineNumbers(link.takeText());
        ASSERT_FALSE(HasFailure());
        taken.insert(taken.end(), more.begin(), more.end());
    }
    std::vector<int> expected(kLines);
    for (int n = 0; n < kLines; ++n)
        expected[size_t(n)] = n;
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(link.droppedTextLines(), 0);
}

// A controller that never stops sending makes the discard flush the line in the
// end: the line that the flush cuts is dropped whole (its start and its rest) and
// counted; every line taken is whole and in order.
TEST_F(LinkCancelTest, LineCutByTheFlushIsDroppedWhole)
{
    openSerial();
    std::atomic<bool> done = false, stopped = false;
    std::thread controller([&] {
        for (int n = 0; !done && pty.write(numberedLines(n, 7)); n += 7) {
        }
        stopped = true;
    });
    std::vector<int> taken;
    for (int tries = 0; tries < 2000 && link.droppedTextLines() == 0; ++tries) {
        link.transport()->discardInput();
        for (const int n : wholeLineNumbers(link.takeText()))
            taken.push_back(n);
    }
    done = true;
    // Read on, so that a write waiting for room returns.
    while (!stopped) {
        link.transport()->discardInput();
        for (const int n : wholeLineNumbers(link.takeText()))
            taken.push_back(n);
    }
    controller.join();
    EXPECT_GT(link.droppedTextLines(), 0) << "the line never made the discard flush";
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a line taken twice";
}
}
