#include "platform/udp.h"

#include "support/netns.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// Used on both sides at once, which works because each namespace has its own ports.
constexpr unsigned kPort = 4000;

class UdpTest : public ::testing::Test {
protected:
    void TearDown() override { udp.reset(); }

    // A socket on port 4000 of every address of the device namespace.
    std::unique_ptr<QUdpSocket> deviceSocket(const TestNetwork &net)
    {
        // The socket stays in the device namespace after this scope ends and the thread is back
        // where it was. EXPECT_TRUE is used since ASSERT_TRUE cannot stand in a function that
        // returns a value.
        InNamespace in(net.device());
        EXPECT_TRUE(in.ok());
        auto socket = std::make_unique<QUdpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress::AnyIPv4, kPort));
        return socket;
    }

    std::unique_ptr<UdpChannels> udp = std::make_unique<UdpChannels>();
};

// The discovery relies on this: the broadcast leaves through the interface of the
// channel's address, with that address and the channel's port as source; the
// channel, bound to its address, does not hear it.
TEST_F(UdpTest, BroadcastLeavesThroughTheChannelAddress)
{
    TestNetwork net;
    if (!net.ok())
        GTEST_SKIP() << net.error();
    auto device = deviceSocket(net);
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());

    unsigned channel = 0;
    ASSERT_EQ(udp->CreateUDPChannelConfig(kPort, TestNetwork::kPcAddress, 1, &channel), 0);
    ASSERT_EQ(udp->UDPWrite(channel, kPort, "255.255.255.255", "TR440", 5), 0);

    ASSERT_TRUE(device->waitForReadyRead(1000));
    const QNetworkDatagram heard = device->receiveDatagram();
    EXPECT_EQ(heard.data(), QByteArray("TR440"));
    EXPECT_EQ(heard.senderAddress(), QHostAddress(TestNetwork::kPcAddress));
    EXPECT_EQ(heard.senderPort(), int(kPort));

    char own[20] = {};
    EXPECT_EQ(udp->UDPRead(channel, own, sizeof own, 100, nullptr, nullptr), kUDP_TimedOut);
}

TEST_F(UdpTest, ReadTakesOneDatagramTruncatedAndReportsItsSource)
{
    TestNetwork net;
    if (!net.ok())
        GTEST_SKIP() << net.error();
    auto device = deviceSocket(net);
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    unsigned channel = 0;
    ASSERT_EQ(udp->CreateUDPChannelConfig(kPort, TestNetwork::kPcAddress, 1, &channel), 0);

    const QByteArray longAnswer(30, 'x');
    device->writeDatagram(longAnswer, QHostAddress(TestNetwork::kPcAddress), kPort);
    device->writeDatagram(QByteArray(), QHostAddress(TestNetwork::kPcAddress), kPort);
    device->writeDatagram("second", QHostAddress(TestNetwork::kPcAddress), kPort);

    char buffer[21] = {};
    char source[16] = {};
    ASSERT_EQ(udp->UDPRead(channel, buffer, 20, 500, nullptr, source), 20);
    EXPECT_EQ(std::string(buffer), std::string(20, 'x'));
    EXPECT_STREQ(source, TestNetwork::kDeviceAddress);
    // An empty datagram is one, not the end of them.
    EXPECT_EQ(udp->UDPRead(channel, buffer, 20, 500, nullptr, nullptr), 0);
    ASSERT_EQ(udp->UDPRead(channel, buffer, 20, 500, nullptr, nullptr), 6);
    EXPECT_EQ(std::string(buffer, 6), "second");
    EXPECT_EQ(udp->UDPRead(channel, buffer, 20, 1, nullptr, nullptr), kUDP_TimedOut);
}

TEST_F(UdpTest, ChannelsShareThePortOnlyWhenBothAllowIt)
{
    TestNetwork net;
    if (!net.ok())
        GTEST_SKIP() << net.error();
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    struct Case {
        const char *firstAddress;
        int firstExclusive;
        const char *secondAddress;
        int secondExclusive;
        int secondResult;
    };
    const Case cases[] = {
        {"", 1, nullptr, 1, kUDP_CannotBind},
        {"", 0, nullptr, 1, kUDP_CannotBind},
        {"", 1, nullptr, 0, kUDP_CannotBind},
        {"", 0, nullptr, 0, kUDP_NoError},
        {"", 0, "127.0.0.1", 0, kUDP_NoError},
        {"", 1, "127.0.0.1", 0, kUDP_CannotBind},
        // Other addresses do not meet, whatever they allow.
        {"127.0.0.1", 1, TestNetwork::kPcAddress, 1, kUDP_NoError},
    };
    for (const Case &c : cases) {
        unsigned first = 0, second = 0;
        ASSERT_EQ(udp->CreateUDPChannelConfig(kPort, c.firstAddress, c.firstExclusive, &first), 0);
        EXPECT_EQ(udp->CreateUDPChannelConfig(kPort, c.secondAddress, c.secondExclusive, &second), c.secondResult)
            << c.firstAddress << c.firstExclusive << (c.secondAddress ? c.secondAddress : "any") << c.secondExclusive;
        udp = std::make_unique<UdpChannels>();
    }
}

TEST_F(UdpTest, OpenFailsForAnAddressThatIsNotThisHosts)
{
    TestNetwork net(false);
    if (!net.ok())
        GTEST_SKIP() << net.error();
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    unsigned channel = 0;
    EXPECT_EQ(udp->CreateUDPChannelConfig(kPort, "10.99.0.1", 1, &channel), kUDP_NoSuchLocalAddress);
    EXPECT_EQ(udp->UDPWrite(99, kPort, "127.0.0.1", "x", 1), kUDP_InvalidChannel);
}
}
