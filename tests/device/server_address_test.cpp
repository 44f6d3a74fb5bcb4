// "HOST:PORT" wherever the program takes a server name.
#include "device/controller.h"
#include "device/server_address.h"

#include "device/tcp_open.h"
#include "link/link.h"
#include "support/popup_script.h"
#include "support/tcp_sim.h"

#include <gtest/gtest.h>

namespace {
struct AddressCase {
    const char *text;
    bool valid;
    const char *host;
    unsigned port;
};

const AddressCase kCases[] = {
    {"trm-lab-3", true, "trm-lab-3", 4000},
    {"192.168.1.50", true, "192.168.1.50", 4000},
    {"192.168.1.50:4100", true, "192.168.1.50", 4100},
    {"gateway.lab:1", true, "gateway.lab", 1},
    {"gateway.lab:65535", true, "gateway.lab", 65535},
    {"[::1]:4100", true, "::1", 4100},
    {"[fe80::1%eth0]", true, "fe80::1%eth0", 4000},
    {"::1", true, "::1", 4000},
    {"fe80::2:4100", true, "fe80::2:4100", 4000},  // no brackets: all of it is the address
    {"", false, "", 0},
    {"host:", false, "", 0},
    {":4100", false, "", 0},
    {"host:0", false, "", 0},
    {"host:65536", false, "", 0},
    {"host:99999999999999999999", false, "", 0},
    {"host:-1", false, "", 0},
    {"host:41 00", false, "", 0},
    {"host:4100x", false, "", 0},
    {"[::1]4100", false, "", 0},
    {"[::1]:", false, "", 0},
    {"[]:4100", false, "", 0},
    {"[::1", false, "", 0},
};
}

TEST(ServerAddress, NamePortAndBracketedIpv6)
{
    for (const AddressCase &c : kCases) {
        const std::optional<ServerAddress> address = parseServerAddress(c.text, 4000);
        ASSERT_EQ(address.has_value(), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
}

// The TCP open takes the port from the server text; the default port only
// stands in when the text has none, and a text that is no address opens nothing.
using ServerAddressOpen = TcpSimTest;

TEST_F(ServerAddressOpen, NameWithPortReachesThatPort)
{
    const std::string server = "127.0.0.1:" + std::to_string(sim->tcpPort());
    ASSERT_EQ(Controller(link).Dive_InitTCP(server.c_str(), kControllerTcpPort, 1), 0);
    EXPECT_EQ((link.kind() == LinkKind::Tcp), 1);
    EXPECT_EQ(sim->requestCount(), 1);
    // Opened again as it was given, port included.
    EXPECT_EQ(Controller(link).Dive_TcpServer().server, server);
    Controller(link).Dive_CloseTCP();

    const std::string v6 = "[::1]:" + std::to_string(sim->tcpPort());
    PopupScript popups;
    popups.expectMessage("Error", "TRM Init\nTCP Connection to TRM440 failed!");
    // The simulator listens on 127.0.0.1 only: IPv6 loopback finds nobody there, but is tried.
    EXPECT_EQ(Controller(link).Dive_InitTCP(v6.c_str(), kControllerTcpPort, 1), -1);
    popups.verify();
}

TEST_F(ServerAddressOpen, PortThatIsNoPortOpensNothing)
{
    PopupScript popups;
    popups.expectMessage("Error", "TRM Init\nTCP Connection to TRM440 failed!");
    EXPECT_EQ(Controller(link).Dive_InitTCP("127.0.0.1:0", kControllerTcpPort, 1), -1);
    popups.verify();
    EXPECT_EQ((link.kind() == LinkKind::Tcp), 0);
    EXPECT_EQ(sim->requestCount(), 0);
}
