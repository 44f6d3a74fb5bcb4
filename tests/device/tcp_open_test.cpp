#include "device/controller.h"
#include "device/tcp_open.h"

#include "link/link.h"
#include "link/tcp_transport.h"
#include "platform/tcp.h"
#include "support/netns.h"
#include "support/popup_script.h"
#include "support/tcp_sim.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {
const char kConnectFailed[] = "TRM Init\nTCP Connection to TRM440 failed!";

// A loopback port where nobody listens.
unsigned closedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    return probe.serverPort();
}

// Connection attempts this thread's network namespace has made so far.
long activeOpens()
{
    std::ifstream snmp("/proc/thread-self/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Tcp:", 0) != 0)
            continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "ActiveOpens")
                return std::stol(value);
    }
    return -1;
}

using TcpTransportTest = TcpSimTest;

TEST_F(TcpTransportTest, ConnectsAndIsAnswered)
{
    EXPECT_EQ(Controller(link).Dive_InitTCP("127.0.0.1", unsigned(sim->tcpPort()), 5), 0);
    EXPECT_EQ((link.kind() == LinkKind::Tcp), 1);
    EXPECT_EQ(sim->requestCount(), 1);
    ASSERT_NE(tcpOf(link), nullptr);

    Controller(link).Dive_CloseTCP();
    EXPECT_EQ((link.kind() == LinkKind::Tcp), 0);
    // The line and with it its connection are gone.
    EXPECT_EQ(link.transport(), nullptr);
}

TEST_F(TcpTransportTest, ControllerThatDoesNotAnswerIsLeftAgain)
{
    SimFaults faults;
    faults.silent = true;
    sim->setFaults(faults);
    PopupScript popups;
    popups.expectConfirm("Error", "Communication error - EXIT program?", false);

    EXPECT_EQ(Controller(link).Dive_InitTCP("127.0.0.1", unsigned(sim->tcpPort()), 1), -2);
    EXPECT_EQ((link.kind() == LinkKind::Tcp), 0);
    EXPECT_EQ(sim->requestCount(), 3);
    // The line and with it its connection are gone.
    EXPECT_EQ(link.transport(), nullptr);
}

TEST_F(TcpTransportTest, NoConnection)
{
    PopupScript popups;
    popups.expectMessage("Error", kConnectFailed);
    EXPECT_EQ(Controller(link).Dive_InitTCP("127.0.0.1", closedPort(), 1), -1);
    EXPECT_EQ((link.kind() == LinkKind::Tcp), 0);
}

// Counted by the kernel of a namespace of our own, where nothing else connects.
// One platform attempt may make more than one connect of its own (Qt tries each
// address twice), so attempts are measured in units of one direct attempt.
TEST_F(TcpTransportTest, AttemptsAreClampedToOneToSixty)
{
    TestNetwork net(false);
    if (!net.ok())
        GTEST_SKIP() << net.error();
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    const unsigned port = closedPort();
    const long before = activeOpens();
    TcpClient direct;
    ASSERT_NE(direct.ConnectToTCPServerEx(port, "127.0.0.1", nullptr, 1000), 0);
    const long perAttempt = activeOpens() - before;
    ASSERT_GT(perAttempt, 0);

    struct Case {
        int attempts, made;
    };
    for (const Case &c : {Case{0, 1}, Case{-3, 1}, Case{7, 7}, Case{100, 60}}) {
        PopupScript popups;
        popups.expectMessage("Error", kConnectFailed);
        const long start = activeOpens();
        EXPECT_EQ(Controller(link).Dive_InitTCP("127.0.0.1", port, c.attempts), -1);
        EXPECT_EQ(activeOpens() - start, c.made * perAttempt) << c.attempts;
    }
}
}
