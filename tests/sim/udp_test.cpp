/*
 * Checks how the simulator answers discovery datagrams, with TCP turned off. Two tests run on
 * loopback: they take a free port, start the simulator on it, send requests from a second socket
 * and collect the answers with receive(). The third puts the simulator and the PC socket into
 * separate network namespaces to try a real broadcast.
 */
#include "simulator.h"

#include "raw_peer.h"
#include "support/netns.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

using namespace simtest;

// A free loopback port for the simulator to bind.
int freeUdpPort()
{
    // Port 0 lets the system choose. The probe releases the port when it goes out of scope, which
    // the simulator needs to bind it.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

SimOptions udpOptions(int port, int answers = 1)
{
    SimOptions options;
    options.tcpPort = -1;
    options.udpAddress = "127.0.0.1";
    options.udpPort = port;
    options.udpName = "TRM-Lab";
    options.udpAnswers = answers;
    return options;
}

// Datagrams already queued are taken first, and only then does it wait. The timeout applies to
// each wait, so it ends after that much silence or at count answers.
std::vector<QByteArray> receive(QUdpSocket &socket, size_t count, int timeoutMs = 2000)
{
    std::vector<QByteArray> answers;
    while (answers.size() < count && (socket.hasPendingDatagrams() || socket.waitForReadyRead(timeoutMs)))
        answers.push_back(socket.receiveDatagram().data());
    return answers;
}

TEST(SimUdp, AnswersOnlyTheDiscoveryRequest)
{
    const int port = freeUdpPort();
    Simulator sim(udpOptions(port));
    ASSERT_TRUE(sim.start()) << sim.error();
    QUdpSocket pc;
    ASSERT_TRUE(pc.bind(QHostAddress::LocalHost, 0));
    // Too short, too long, in lower case and with one wrong digit: each is one step away from the
    // real request. Two answers are asked for below so that an extra one would be seen within 500
    // ms.
    for (const char *other : {"TR44", "TR4400", "tr440", "TR441"})
        pc.writeDatagram(other, QHostAddress::LocalHost, quint16(port));
    pc.writeDatagram("TR440", QHostAddress::LocalHost, quint16(port));
    const auto answers = receive(pc, 2, 500);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QByteArray("TRM-Lab"));
}

TEST(SimUdp, ManyAnswersAreNumbered)
{
    const int port = freeUdpPort();
    Simulator sim(udpOptions(port, 51));
    ASSERT_TRUE(sim.start()) << sim.error();
    QUdpSocket pc;
    ASSERT_TRUE(pc.bind(QHostAddress::LocalHost, 0));
    pc.writeDatagram("TR440", QHostAddress::LocalHost, quint16(port));
    const auto answers = receive(pc, 51);
    ASSERT_EQ(answers.size(), 51u);
    // A single answer carries the bare name, as in the test above; with several, the number is
    // added and starts at 1.
    EXPECT_EQ(answers.front(), QByteArray("TRM-Lab1"));
    EXPECT_EQ(answers.back(), QByteArray("TRM-Lab51"));
}

// As on a real network: the PC broadcasts from port 4000 of its address, and
// the controller answers that address and port directly.
TEST(SimUdp, AnswersABroadcastInATestNetwork)
{
    TestNetwork net;
    if (!net.ok())
        GTEST_SKIP() << net.error();
    SimOptions options = udpOptions(4000);
    // A socket bound to one unicast address does not receive broadcasts, so the simulator listens
    // on all interfaces here.
    options.udpAddress = "0.0.0.0";
    std::unique_ptr<Simulator> sim;
    {
        // A socket belongs to the namespace it was created in. The simulator is therefore started
        // inside this block and stays on the device's side after it ends, while the PC socket is
        // made on the other side.
        InNamespace in(net.device());
        ASSERT_TRUE(in.ok());
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
    }
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    QUdpSocket pc;
    ASSERT_TRUE(pc.bind(QHostAddress(TestNetwork::kPcAddress), 4000));
    // A fresh veth link may drop the first packets until its carrier is seen.
    QNetworkDatagram answer;
    // Each attempt ends after 200 ms without a datagram, so 15 of them give the link about 3 s.
    // The loop stops at the first answer.
    for (int attempt = 0; attempt < 15 && answer.data().isEmpty(); ++attempt) {
        pc.writeDatagram("TR440", QHostAddress::Broadcast, 4000);
        while (answer.data().isEmpty() && (pc.hasPendingDatagrams() || pc.waitForReadyRead(200))) {
            const QNetworkDatagram datagram = pc.receiveDatagram();
            if (datagram.data() != "TR440")   // the broadcast may come back to its sender
                answer = datagram;
        }
    }
    EXPECT_EQ(answer.data(), QByteArray("TRM-Lab"));
    EXPECT_EQ(answer.senderAddress(), QHostAddress(TestNetwork::kDeviceAddress));
}

} // namespace
