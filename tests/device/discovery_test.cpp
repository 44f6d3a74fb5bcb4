// Discovery runs in a network namespace of the test's own: the program's side
// holds 10.44.0.1, the simulator's side 10.44.0.2, joined by a veth pair, so no
// broadcast ever reaches a real network.
#include "device/discovery.h"

#include "link/link.h"
#include "link/tcp_transport.h"
#include "platform/tcp.h"
#include "platform/udp.h"
#include "simulator.h"
#include "support/netns.h"
#include "support/popup_script.h"
#include "support/serial_sim.h"

#include <QUdpSocket>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
// The simulator listens on this port, and PortAlreadyTaken occupies it, so it has to be the port
// that the search itself uses.
constexpr int kDiscoveryPort = 4000;

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The search takes its local addresses from this variable, so it works from the program's
        // end of the veth pair.
        env.set("TRM440_LOCAL_ADDRESSES", TestNetwork::kPcAddress);
    }
    void TearDown() override
    {
        // The simulator goes first, then the link, and both go before the fixture's destructor
        // takes down the namespaces they were used in.
        sim.reset();
        link.reset();
    }

    // A simulator answering discovery on every address of the device namespace.
    void startController(const std::string &name, int answers, const std::vector<std::string> &junk = {})
    {
        SimOptions options;
        options.tcpPort = -1;
        options.udpAddress = "0.0.0.0";
        options.udpPort = kDiscoveryPort;
        options.udpName = name;
        options.udpAnswers = answers;
        options.udpJunk = junk;
        // A socket belongs to the namespace it was created in, so the simulator has to be built
        // and started while this guard is in scope. It keeps answering there after the guard is
        // gone.
        InNamespace in(net.device());
        ASSERT_TRUE(in.ok());
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
    }

    ScopedEnv env;
    TestNetwork net;
    Link link;
    std::unique_ptr<Simulator> sim;
};

// With several answers the expected names are the answer text plus a running number from 1, so
// "TR441-" gives "TR441-1", "TR441-2" and so on. A single answer is expected unchanged.
struct SearchCase {
    const char *name;
    int answers;  // 0 = no controller
    std::string answer;
    int count;
    std::string first;
    std::string last;
    std::vector<std::string> junk = {};   // sent before the answers
    int dropped = 0;
};

// GoogleTest finds this overload through the namespace of SearchCase and prints the case name in
// place of the object's raw bytes.
void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

// In fiftyOne the list is full after 50 entries: "TR441-51" is left out, and dropped stays 0
// because that counter is for datagrams that are no name.
const SearchCase kSearchCases[] = {
    {"nobody", 0, "", 0, "", ""},
    {"one", 1, "TR441", 1, "TR441", "TR441"},
    {"twentyCharacters", 1, "ABCDEFGHIJKLMNOPQRST", 1, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
    {"fiftyOne", 51, "TR441-", 50, "TR441-1", "TR441-50"},
    // Any host may send a datagram to the port: an empty one, or bytes that are no
    // name, are dropped and counted, and every answer after them is listed.
    {"afterNoNames", 3, "TR441-", 3, "TR441-1", "TR441-3",
     {"", std::string(1, '\0'), "TR\n441", "\x1b]0;TR441\x07", "  ", "\x01\xff"}, 6},
};

class DiscoverySearchTest : public DiscoveryTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(DiscoverySearchTest, StoresTheAnswersWithTheirAddresses)
{
    if (!net.ok())
        GTEST_SKIP() << net.error();
    const SearchCase &c = GetParam();
    if (c.answers > 0)
        startController(c.answer, c.answers, c.junk);
    // Entered only after the controller is running in the other namespace, so the search opens its
    // sockets on the program's side.
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    PopupScript popups;

    UdpDeviceList list;
    // The pattern makes leftovers visible: a count or dropped that the search did not set would
    // read 0x55555555, even in the case where nobody answers.
    std::memset(&list, 0x55, sizeof list);
    EXPECT_EQ(Dive_SearchUdp(link, list), 0);
    // Fatal on purpose, because c.count is used below as an index into the list.
    ASSERT_EQ(list.count, c.count);
    EXPECT_EQ(list.dropped, c.dropped);
    if (c.count == 0)
        return;
    EXPECT_EQ(std::string(list.name[0]), c.first);
    EXPECT_EQ(std::string(list.name[c.count - 1]), c.last);
    for (int i = 0; i < c.count; ++i)
        EXPECT_EQ(std::string(list.addr[i]), TestNetwork::kDeviceAddress) << i;
}

// The case names become part of the test names, so they must be unique and free of spaces and
// dashes.
INSTANTIATE_TEST_SUITE_P(Answers, DiscoverySearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Discovery, NamesAreTextWithoutControlCharacters)
{
    // Zeros at the end are padding and are accepted, a zero between characters is not. The lengths
    // are explicit because a plain literal would end at its first zero, and "TR\0" "441" is split
    // so that \044 is not read as one octal escape. Bytes such as \xe9 pass, while \x7f and \x9b
    // count as control characters.
    const struct {
        std::string answer;
        bool name;
    } cases[] = {
        {"TR441", true},
        {std::string("TR441\0\0", 7), true},
        {"Labor \xe9\xfc", true},
        {std::string(20, 'A'), true},
        {"", false},
        {std::string(3, '\0'), false},
        {"   ", false},
        {std::string("TR\0" "441", 6), false},
        {"TR441\n", false},
        {"\x1b[2J", false},
        {"TR\x07", false},
        {"TR\x7f", false},
        {"TR\x9b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(looksLikeName(c.answer.data(), int(c.answer.size())), c.name) << c.answer;
}

TEST_F(DiscoveryTest, PortAlreadyTaken)
{
    if (!net.ok())
        GTEST_SKIP() << net.error();
    InNamespace in(net.pc());
    ASSERT_TRUE(in.ok());
    QUdpSocket holder;
    // DontShareAddress keeps the port exclusive, so the search's own bind in the same namespace
    // fails.
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, kDiscoveryPort, QAbstractSocket::DontShareAddress));
    PopupScript popups;
    popups.expectMessage("Error", "UDP open failed!");

    UdpDeviceList list;
    EXPECT_LT(Dive_SearchUdp(link, list), 0);
    EXPECT_EQ(list.count, 0);
}

// Also: a search leaves the application without a network link.
TEST(Discovery, NoNetworkAddress)
{
    Link link;
    ScopedEnv env;
    env.set("TRM440_LOCAL_ADDRESSES", "");
    SimOptions options;
    // Port 0 lets the system choose a free one, which is why the connect below asks the simulator
    // for the number.
    options.tcpPort = 0;
    Simulator sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();
    auto line = std::make_unique<TcpTransport>();
    ASSERT_EQ(line->connect("127.0.0.1", unsigned(sim.tcpPort()), 1000), 0);
    link.attach(std::move(line));
    PopupScript popups;
    popups.expectMessage("Error", "No network ports found!");

    UdpDeviceList list;
    EXPECT_EQ(Dive_SearchUdp(link, list), -1);
    EXPECT_EQ((link.kind() == LinkKind::Tcp), 0);
    // The line and with it its connection are gone.
    EXPECT_EQ(link.transport(), nullptr);
    // Locals are destroyed in reverse order, so without this the link would outlive the simulator.
    link.reset();
}
}
