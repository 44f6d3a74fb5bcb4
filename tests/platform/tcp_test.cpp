/*
 * Checks a TCP client against a Qt server on loopback, and the listing of the machine's own
 * addresses. The client reports arriving data and the peer's close through a routine given at
 * connect time; the routine here records what it is told in one shared record and may read,
 * disconnect or process events again. Tests drive that routine by calling ProcessTCPEvents, by
 * running the event loop, or by a read or write that meets the close itself. Whichever way is
 * taken, the close must be told once and the handle must be unusable afterwards.
 */
#include "platform/tcp.h"

#include "support/event_loop.h"
#include "support/netns.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
// What the notification routine saw; a test may give it something to do.
struct Notifications {
    std::vector<int> events;
    std::string received;
    // Looked at only when disconnectOnData is false. Switching it off leaves the bytes in the
    // connection.
    bool readOnData = true;
    bool disconnectOnData = false;
    // Goes up with each data notification, though only the first one makes the nested call.
    int nestedProcessCalls = 0;
};
// Shared by the tests of the fixture, which resets it in SetUp.
Notifications seen;

// The routine of client's connection.
TcpNotification recordEvent(TcpClient &client)
{
    // Holds the client by reference, so the client must live as long as the routine can be called.
    return [&client](int event) {
        seen.events.push_back(event);
        if (event != TCP_DATAREADY)
            return;
        // The count is raised before the nested call, so a notification arriving inside it does
        // not nest again.
        if (seen.nestedProcessCalls++ == 0)
            client.ProcessTCPEvents();
        if (seen.disconnectOnData)
            client.DisconnectFromTCPServer();
        else if (seen.readOnData) {
            char buffer[100];
            // Takes at most 100 bytes at a time; anything left over has to be announced again.
            const int n = client.ClientTCPRead(buffer, sizeof buffer, 1000);
            if (n > 0)
                seen.received.append(buffer, size_t(n));
        }
    };
}

int count(int event)
{
    int n = 0;
    // The comparison counts as 1 or 0.
    for (int e : seen.events)
        n += e == event;
    return n;
}

// A listener on loopback and the connection our platform made to it, both ends
// driven synchronously on this thread.
class TcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before connecting, since the routine may be called from then on.
        seen = {};
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        ASSERT_EQ(client.ConnectToTCPServerEx(server.serverPort(), "127.0.0.1", recordEvent(client), 1000), 0);
        // The kernel completes the connection from the listen queue before the server accepts it,
        // which is why connecting first and accepting second works on one thread.
        ASSERT_TRUE(server.waitForNewConnection(1000));
        peer = server.nextPendingConnection();
    }
    void peerSends(const QByteArray &bytes)
    {
        peer->write(bytes);
        // Pushes the bytes out without an event loop; write() alone may only buffer them.
        ASSERT_TRUE(peer->waitForBytesWritten(1000));
    }
    // Runs ProcessTCPEvents, as a receiver waiting for a reply does, until pred
    // holds, at most 2 s.
    template <typename Pred>
    bool processUntil(Pred pred)
    {
        // Bounded by rounds, so a condition that never comes true ends in a failed test, not a
        // hang.
        for (int i = 0; i < 2000 && !pred(); ++i)
            client.ProcessTCPEvents();
        return pred();
    }
    // The peer resets the connection instead of closing it.
    void peerResets()
    {
        // Lingering switched on with a time of 0 makes the close send a reset. It has to be set
        // before abort(), which gives up the descriptor.
        const linger now{1, 0};
        ASSERT_EQ(setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
        peer->abort();
    }
    // The close, after the last bytes, is told once by the receive waits, and the
    // handle is released.
    void expectCloseToldInTheWait()
    {
        ASSERT_TRUE(processUntil([] { return count(TCP_DISCONNECT) == 1; }));
        // Further rounds give a repeated notification the chance to show itself.
        for (int i = 0; i < 20; ++i)
            client.ProcessTCPEvents();
        EXPECT_EQ(count(TCP_DISCONNECT), 1);
        EXPECT_EQ(seen.received, "tail");
        expectReleased();
    }
    void expectReleased()
    {
        char buffer[10];
        // After the close, even our own disconnect is refused, because the handle has already been
        // given up.
        EXPECT_EQ(client.ClientTCPRead(buffer, sizeof buffer, 10), kTCP_InvalidConnection);
        EXPECT_EQ(client.ClientTCPWrite("x", 1, 100), kTCP_InvalidConnection);
        EXPECT_EQ(client.DisconnectFromTCPServer(), kTCP_InvalidConnection);
        EXPECT_FALSE(client.connected());
    }

    QTcpServer server;
    // Owned by the server, which deletes it as its child; the fixture must not.
    QTcpSocket *peer = nullptr;
    TcpClient client;
};

TEST_F(TcpTest, ArrivingBytesAreAnnouncedAndRead)
{
    peerSends("hello");
    ASSERT_TRUE(processUntil([] { return seen.received.size() == 5; }));
    EXPECT_EQ(seen.received, "hello");
    EXPECT_EQ(count(TCP_DISCONNECT), 0);
}

TEST_F(TcpTest, WrittenBytesReachThePeer)
{
    EXPECT_EQ(client.ClientTCPWrite("abc", 3, 1000), 3);
    ASSERT_TRUE(peer->waitForReadyRead(1000));
    EXPECT_EQ(peer->readAll(), QByteArray("abc"));
}

TEST_F(TcpTest, BytesNobodyTookAreAnnouncedAgain)
{
    seen.readOnData = false;
    peerSends("xyz");
    ASSERT_TRUE(processUntil([] { return count(TCP_DATAREADY) >= 1; }));
    // No new bytes are sent from here on, so what is read next must come from a repeated
    // announcement of the old ones.
    seen.readOnData = true;
    ASSERT_TRUE(processUntil([] { return !seen.received.empty(); }));
    EXPECT_EQ(seen.received, "xyz");
}

// The peer's close is told once, after its last bytes, however the connection
// meets it; then the handle is released.
TEST_F(TcpTest, PeerClosingWhileIdleIsToldByTheEventLoop)
{
    peerSends("tail");
    peer->disconnectFromHost();
    // The program's idle: its event loop.
    ASSERT_TRUE(RunEventLoopUntil([] { return count(TCP_DISCONNECT) == 1; }, 5));
    // The condition never holds, so the loop runs its full time and would deliver a second close.
    RunEventLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(count(TCP_DISCONNECT), 1);
    EXPECT_EQ(seen.events.back(), TCP_DISCONNECT);
    EXPECT_EQ(seen.received, "tail");
    expectReleased();
}

// Waiting with nothing asked (a readiness wait), or for the reply to a request (the read itself).
TEST_F(TcpTest, PeerClosingDuringAReceiveWaitIsToldThere)
{
    peerSends("tail");
    peer->disconnectFromHost();
    expectCloseToldInTheWait();
}

TEST_F(TcpTest, PeerClosingWhileAReplyIsAwaitedIsToldThere)
{
    // Leaves a request unanswered, which separates this wait from the one in the test above.
    ASSERT_EQ(client.ClientTCPWrite("?", 1, 1000), 1);
    ASSERT_TRUE(peer->waitForReadyRead(1000));
    EXPECT_EQ(peer->readAll(), QByteArray("?"));
    peerSends("tail");
    peer->disconnectFromHost();
    expectCloseToldInTheWait();
}

TEST_F(TcpTest, AReadThatMeetsTheEndOfTheStreamTellsTheClose)
{
    peer->disconnectFromHost();
    char buffer[10];
    // The end of the stream is a failure, unlike a time-out with the connection still up, which
    // returns 0.
    EXPECT_EQ(client.ClientTCPRead(buffer, sizeof buffer, 2000), kTCP_ReadFailed);
    EXPECT_EQ(seen.events, std::vector<int>{TCP_DISCONNECT});
    expectReleased();
}

TEST_F(TcpTest, AWriteThatMeetsTheResetTellsTheClose)
{
    ASSERT_NO_FATAL_FAILURE(peerResets());
    // The reset may reach the connection just after a write that the kernel took.
    int failed = 0;
    // Stops at the first failed write, so failed ends as 0 or 1; 0 would mean that 100 writes
    // never met the reset.
    for (int i = 0; i < 100 && failed == 0; ++i)
        failed += client.ClientTCPWrite("x", 1, 100) < 0;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(seen.events, std::vector<int>{TCP_DISCONNECT});
    expectReleased();
}

TEST_F(TcpTest, OurOwnDisconnectIsNoNews)
{
    EXPECT_EQ(client.DisconnectFromTCPServer(), 0);
    ASSERT_TRUE(peer->waitForDisconnected(1000));
    // Both ways of hearing about a close are tried, the receive waits here and the event loop
    // below, and neither may report our own.
    for (int i = 0; i < 20; ++i)
        client.ProcessTCPEvents();
    RunEventLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(seen.events.empty());
    expectReleased();
}

TEST_F(TcpTest, ReadWithNothingArrivingReturnsZeroAfterItsTimeOut)
{
    char buffer[4];
    EXPECT_EQ(client.ClientTCPRead(buffer, sizeof buffer, 20), 0);
}

namespace {
// Atomic because the handler can interrupt the thread at any point.
std::atomic<int> signalsCaught{0};
void countSignal(int) { ++signalsCaught; }
}

// Signals that cut the wait short (no restart) do not end it: the read waits out
// the rest and returns the bytes that come after them.
TEST_F(TcpTest, SignalsDuringAReadWaitDoNotEndIt)
{
    // Zeroed flags leave out SA_RESTART, so a signal makes a blocking wait return early with
    // EINTR.
    struct sigaction action{};
    struct sigaction before{};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    signalsCaught = 0;
    const pthread_t reader = pthread_self();
    // Fetched on this thread, so the other one needs only the plain descriptor and never touches
    // the Qt socket.
    const int peerSocket = int(peer->socketDescriptor());
    std::thread interrupter([&] {
        // 20 signals 5 ms apart spread over about 100 ms, well within the read's 5000 ms, and the
        // bytes follow only after the last.
        for (int i = 0; i < 20; ++i) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::send(peerSocket, "late", 4, MSG_NOSIGNAL);
    });
    char buffer[10];
    const int n = client.ClientTCPRead(buffer, sizeof buffer, 5000);
    interrupter.join();
    // Restored after the join: the default action of SIGUSR1 ends the process, so no signal may
    // still be on its way.
    sigaction(SIGUSR1, &before, nullptr);
    // Shows that the handler really ran; otherwise the test would prove nothing about interrupted
    // waits.
    EXPECT_GT(signalsCaught.load(), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
}

TEST_F(TcpTest, RoutineMayDisconnectItsHandleOrProcessEventsAgain)
{
    // The routine first processes events from within the notification and then disconnects the
    // handle it was called for.
    seen.disconnectOnData = true;
    peerSends("bye");
    ASSERT_TRUE(processUntil([] { return count(TCP_DATAREADY) >= 1; }));
    for (int i = 0; i < 20; ++i)
        client.ProcessTCPEvents();
    // One announcement means that neither the nested call nor the rounds after the disconnect
    // reported the same bytes again.
    EXPECT_EQ(count(TCP_DATAREADY), 1);
    EXPECT_EQ(count(TCP_DISCONNECT), 0);
    EXPECT_EQ(seen.nestedProcessCalls, 1);
    EXPECT_TRUE(peer->waitForDisconnected(1000));
}

TEST(TcpConnect, FailsWhereNobodyListens)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Listening and closing again yields a port number on which nobody is listening now.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // One address given as numbers and one name that has to be looked up must fail alike.
    for (const char *server : {"127.0.0.1", "localhost"}) {
        TcpClient client;
        EXPECT_EQ(client.ConnectToTCPServerEx(closedPort, server, recordEvent(client), 1000),
                  kTCP_UnableToEstablishConnection)
            << server;
    }
}

// Looked up where no name server can be reached, so the query never leaves.
TEST(TcpConnect, FailsForAnUnknownHostName)
{
    TestNetwork net(false);
    // Where the test network cannot be set up, the test is skipped, not failed.
    if (!net.ok())
        GTEST_SKIP() << net.error();
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    TcpClient client;
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(client.ConnectToTCPServerEx(4000, "no-such-host.invalid", recordEvent(client), 1000),
              kTCP_UnableToEstablishConnection);
}

class HostAddresses : public ::testing::Test {
protected:
    // Removes the override so that it does not reach later tests.
    void TearDown() override { qunsetenv("TRM440_LOCAL_ADDRESSES"); }

    static std::vector<std::string> list()
    {
        char **addresses = nullptr;
        int n = -1;
        EXPECT_EQ(GetAllTCPHostAddresses(&addresses, &n), 0);
        // Copies the strings before the list is released below. The call hands the list to its
        // caller, who gives it back through TCPFreeMemory.
        std::vector<std::string> result(addresses, addresses + n);
        // The list ends with a null pointer after its n entries, so addresses[n] can be read even
        // when n is 0.
        EXPECT_EQ(addresses[n], nullptr);
        TCPFreeMemory(addresses);
        return result;
    }
};

TEST_F(HostAddresses, EnvironmentReplacesTheList)
{
    struct Case {
        const char *value;
        std::vector<std::string> expected;
    };
    // Blanks around an address are trimmed and empty items dropped, so the second value gives two
    // addresses, not three. A variable that is set but empty gives an empty list and does not fall
    // back to the interfaces.
    for (const Case &c : {Case{"127.0.0.1", {"127.0.0.1"}},
                          Case{" 10.44.0.1 , ,10.44.0.2", {"10.44.0.1", "10.44.0.2"}},
                          Case{"", {}}}) {
        qputenv("TRM440_LOCAL_ADDRESSES", c.value);
        EXPECT_EQ(list(), c.expected) << c.value;
    }
}

TEST_F(HostAddresses, ListsTheUpInterfacesWithoutLoopback)
{
    // The interfaces are consulted only when the variable is absent.
    qunsetenv("TRM440_LOCAL_ADDRESSES");
    struct Case {
        bool linked;
        std::vector<std::string> expected;
    };
    // With the link there is one address to list; without it the list is empty, which also shows
    // that loopback is left out.
    for (const Case &c : {Case{true, {TestNetwork::kPcAddress}}, Case{false, {}}}) {
        TestNetwork net(c.linked);
        if (!net.ok())
            GTEST_SKIP() << net.error();
        InNamespace in(net.pc());
        ASSERT_TRUE(in.ok());
        EXPECT_EQ(list(), c.expected) << c.linked;
    }
}
}
