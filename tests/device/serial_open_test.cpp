/*
 * Opens serial links through a Controller and checks the return code, the port the link then
 * holds, the popups, and the commands or bytes that reached the far end. The far end is either the
 * simulator, which answers and records requests, or a pseudo-terminal that merely collects what it
 * is sent. The fixture leaves the port numbers without a device, so a test maps the ones it needs
 * before it opens. In these tests 0 means linked, -1 a refused number, -3 a port that can't be
 * opened, 1 a given port where nobody answers, and -2 a search that found no controller.
 */
#include "device/controller.h"
#include "device/serial_open.h"

#include "link/link.h"
#include "link/proto.h"
#include "platform/clock.h"
#include "link/serial_transport.h"
#include "platform/rs232.h"
#include "support/popup_script.h"
#include "support/run_as.h"
#include "support/serial_sim.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
const char *const kNoController = "TRM_Init:\nTRM not powered or no communication found!\n";
const char *const kExitQuestion = "Communication error - EXIT program?";

// Sends one real request over the link and returns the result of the exchange, 0 when it was
// answered. Tests call it after an open to show that the link still carries traffic, which the
// port number alone would not prove.
int identityTalk(Link &link)
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.source = kNodePc;
    msg.cmd = 1;
    return link.exchange(msg);
}

// Whether nobody holds device: a device takes one user at a time.
bool deviceFree(const std::string &device)
{
    // Tests by really opening the device, so a path that can't be opened for another reason, such
    // as a missing file, also counts as not free.
    SerialPort probe;
    return probe.OpenCom(1, device) == 0;
}

// Empty when the file can't be examined or its group id has no name.
std::string groupOf(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {};
    const group *owner = getgrgid(info.st_gid);
    return owner ? owner->gr_name : std::string();
}

// A line that opens like a serial port but where nobody answers.
struct DeadLine {
    DeadLine()
    {
        char name[128] = {};
        // The device name is filled in only if the pair was made; otherwise it stays empty, which
        // the port map takes as no device.
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            device = name;
        // Without this, received() would hang in read() once the buffer is drained instead of
        // ending its loop.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~DeadLine()
    {
        close(master);
        close(slave);
    }
    // Takes the bytes out of the terminal, so a second call returns just what arrived since the
    // first.
    std::string received() const
    {
        std::string bytes;
        char chunk[256];
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, size_t(n));
        return bytes;
    }
    int master = -1;
    // Kept open here so that the line does not hang up when the code under test closes its own
    // end; the master can still be read afterwards.
    int slave = -1;
    std::string device;
};

// No port number has a device unless a test maps one.
class SerialLinkTest : public SerialSimTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the mapping after it clears the numbers; a test's own
        // mapPort() then overrides one of them.
        SerialSimTest::SetUp();
        for (int port = 1; port <= 255; ++port)
            env.mapPort(port, "");
    }
};

TEST_F(SerialLinkTest, PortNumbersOutsideTheRangeOpenNothing)
{
    for (int port : {251, -1}) {
        // The refused number 251 leads to a working simulator. If the range check were missing,
        // the open would succeed and requests would be counted, so the failure can't be put down
        // to an absent device.
        env.mapPort(251, sim->serialDevice());
        PopupScript popups;
        popups.expectMessage("Error", "TRM_Init: Parameter COM wrong!\n");
        EXPECT_EQ(Controller(link).Dive_InitRS232(port, 5), -1);
        EXPECT_EQ(openPortNumber(link), 0);
    }
    EXPECT_TRUE(deviceFree(sim->serialDevice()));
    EXPECT_EQ(sim->requestCount(), 0);
}

TEST_F(SerialLinkTest, HighestPortNumberIsAccepted)
{
    {
        // The top number is tried twice: first with a missing device, where -3 rather than -1
        // shows that the number itself passed the range check, then with the simulator.
        env.mapPort(250, "/nonexistent/tty250");
        PopupScript popups;
        popups.expectMessage("Error", "COM-Error: Unable to open port\n"
                                      "/nonexistent/tty250 does not exist: is the adapter plugged in?");
        EXPECT_EQ(Controller(link).Dive_InitRS232(250, 5), -3);
        EXPECT_EQ(openPortNumber(link), 0);
    }
    mapToSimulator(250);
    PopupScript noPopups;
    EXPECT_EQ(Controller(link).Dive_InitRS232(250, 5), 0);
    EXPECT_EQ(openPortNumber(link), 250);
}

TEST_F(SerialLinkTest, AnsweringControllerOnAGivenPort)
{
    mapToSimulator(7);
    PopupScript noPopups;
    EXPECT_EQ(Controller(link).Dive_InitRS232(7, 5), 0);
    EXPECT_EQ(openPortNumber(link), 7);
    EXPECT_FALSE(link.quiet());
    // One identity probe is enough; then the version probe.
    EXPECT_EQ(requestedCommands(), (std::vector<int>{1, 1, 3, 2, 4, 0}));
    EXPECT_EQ(identityTalk(link), 0);

    Controller(link).Dive_CloseRS232();
    EXPECT_EQ(openPortNumber(link), 0);
    EXPECT_TRUE(deviceFree(sim->serialDevice()));
}

TEST_F(SerialLinkTest, ControllerThatNeverAnswers)
{
    struct Case {
        const char *name;
        SimFaults faults;
        int probes;
    };
    SimFaults silent;
    silent.silent = true;
    SimFaults errorReplies;
    errorReplies.errorReplyCmd = 65536;
    errorReplies.errorCode = 9;
    // The last value is passed as the number of probes and also sets how many requests are
    // expected.
    const Case cases[] = {{"silent", silent, 1}, {"errorReplies", errorReplies, 3}};
    mapToSimulator(7);
    for (const Case &c : cases) {
        sim->setFaults(c.faults);
        sim->clearRequests();
        PopupScript popups;
        // The probes stay quiet; only the final version probe asks and reports.
        popups.expectConfirm("Error", kExitQuestion, false).expectMessage("Error", kNoController);
        EXPECT_EQ(Controller(link).Dive_InitRS232(7, c.probes), 1) << c.name;
        EXPECT_EQ(openPortNumber(link), 0);
        EXPECT_FALSE(link.quiet());
        EXPECT_TRUE(deviceFree(sim->serialDevice()));
        // Three attempts for each probe and three for the final version probe, all with command 1:
        // one probe gives 3 * 1 + 3 = 6 requests, three probes give 12.
        EXPECT_EQ(requestedCommands(), std::vector<int>(size_t(3 * c.probes + 3), 1)) << c.name;
    }
}

// Both lines go by number 1; each link owns its own port all the same.
TEST_F(SerialLinkTest, TwoLinksByPathInOneThreadLeaveEachOtherAlone)
{
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    Simulator second(options);
    ASSERT_TRUE(second.start()) << second.error();
    Link first;
    Link other;
    PopupScript noPopups;
    ASSERT_EQ(Controller(first).Dive_InitRS232Device(sim->serialDevice(), 1), 0);
    ASSERT_EQ(Controller(other).Dive_InitRS232Device(second.serialDevice(), 1), 0);
    // Drops the requests made while opening, so the counts below are those of the three rounds
    // alone; the fourth request on the second simulator comes after the first link is closed.
    sim->clearRequests();
    second.clearRequests();
    for (int round = 0; round < 3; ++round)
        for (Link *link : {&first, &other})
            EXPECT_EQ(identityTalk(*link), 0);
    EXPECT_EQ(sim->requestCount(), 3);
    EXPECT_EQ(second.requestCount(), 3);
    Controller(first).Dive_CloseRS232();
    EXPECT_FALSE(first.open());
    EXPECT_EQ(identityTalk(other), 0);
    EXPECT_EQ(second.requestCount(), 4);
    EXPECT_TRUE(deviceFree(sim->serialDevice()));
    EXPECT_FALSE(deviceFree(second.serialDevice()));
    other.close();
}

TEST_F(SerialLinkTest, SearchProbesOpenablePortsUntilOneAnswers)
{
    DeadLine dead;
    env.mapPort(2, dead.device);
    mapToSimulator(4);
    PopupScript popups;
    // The question comes from the dead line on port 2; answering no lets the search go on to port
    // 4.
    popups.expectConfirm("Error", kExitQuestion, false);

    EXPECT_EQ(Controller(link).Dive_InitRS232(0, 5), 0);
    EXPECT_EQ(openPortNumber(link), 4);
    EXPECT_TRUE(deviceFree(dead.device));
    // The length is given because the frame holds zero bytes; without it the string would end at
    // the first one.
    const std::string identityFrame("\x02\x10\x00\x01\x00\x00\x00\x7b\x56", 9);
    // Three copies are the three attempts of a single probe: a searched port that stays silent
    // gets no further probes, although 5 were asked for.
    EXPECT_EQ(dead.received(), identityFrame + identityFrame + identityFrame);
    EXPECT_EQ(requestedCommands(), (std::vector<int>{1, 3, 2, 4, 0, 1, 3, 2, 4, 0}));
    EXPECT_EQ(identityTalk(link), 0);
}

// Each read waits the port's time-out: 1.0 s while probing a port given by number,
// 0.75 s while searching, 0.5 s for the final version probe; three attempts each.
TEST_F(SerialLinkTest, ProbeTimeOutsBoundEachRead)
{
    SimFaults silent;
    silent.silent = true;
    sim->setFaults(silent);
    mapToSimulator(7);
    {
        PopupScript popups;
        popups.expectConfirm("Error", kExitQuestion, false).expectMessage("Error", kNoController);
        const double start = Timer();
        EXPECT_EQ(Controller(link).Dive_InitRS232(7, 1), 1);
        const double waited = Timer() - start;
        // One probe and the version probe, three reads each: 3 + 1.5 = 4.5 s at least. The extra 3
        // s above allow for a slow machine.
        EXPECT_GE(waited, 3 * 1.0 + 3 * 0.5);
        EXPECT_LT(waited, 3 * 1.0 + 3 * 0.5 + 3.0);
    }
    // The silent simulator must leave the map, or the search would probe it too and add its own
    // time-outs to the 2.25 s expected from the dead line.
    env.mapPort(7, "");
    DeadLine dead;
    env.mapPort(2, dead.device);
    PopupScript popups;
    popups.expectConfirm("Error", kExitQuestion, false).expectMessage("Error", kNoController);
    const double start = Timer();
    EXPECT_EQ(Controller(link).Dive_InitRS232(0, 5), -2);
    const double waited = Timer() - start;
    EXPECT_GE(waited, 3 * 0.75);
    EXPECT_LT(waited, 3 * 0.75 + 3.0);
}

TEST_F(SerialLinkTest, SearchWithoutController)
{
    PopupScript popups;
    // With no port to open nothing is exchanged, so the exit question is not asked and just the
    // closing message appears.
    popups.expectMessage("Error", kNoController);
    EXPECT_EQ(Controller(link).Dive_InitRS232(0, 5), -2);
    EXPECT_EQ(openPortNumber(link), 0);
}

TEST_F(SerialLinkTest, CloseWithoutLinkDoesNothing)
{
    EXPECT_EQ(Controller(link).Dive_CloseRS232(), 0);
    EXPECT_EQ(openPortNumber(link), 0);
}

TEST_F(SerialLinkTest, ComErrorTestReportsTheLastFailure)
{
    openLink(7, 0.2);
    // Refers to the port the link owns, so the link has to stay open while it is used.
    SerialPort &line = *serialPortOf(link);
    {
        PopupScript noPopups;
        line.FlushInQ();
        EXPECT_EQ(com_err_test(link, line), 0);
    }
    {
        PopupScript popups;
        popups.expectMessage("Error", "COM-Error: Invalid port number");
        SerialPort other;
        other.OpenCom(0, "");
        EXPECT_EQ(com_err_test(link, other), 1);
        EXPECT_EQ(com_err_test(link, line), 0) << "another port's failure is not this one's";
    }
    PopupScript noPopups;
    // The read below fails because no request was sent and no byte is due. In quiet mode the
    // failure still returns 1 but shows no popup.
    const QuietMode quiet(link);
    line.ComRdByte();
    EXPECT_EQ(com_err_test(link, line), 1);
}

TEST_F(SerialLinkTest, SearchGoesOnToTheUsbAndAcmAdaptersPresent)
{
    DeadLine dead;
    env.mapPort(2, dead.device);
    // A line that is no adapter is not probed, whatever its number.
    DeadLine other;
    env.mapPort(30, other.device);
    QTemporaryDir dir;
    const std::string adapter = dir.filePath("ttyUSB7").toStdString();
    // The link gives the simulator's terminal an adapter's file name. The line on port 30 keeps
    // its plain terminal name, and so is passed over although its number comes before 40.
    std::filesystem::create_symlink(sim->serialDevice(), adapter);
    env.mapPort(40, adapter);
    PopupScript popups;
    popups.expectConfirm("Error", kExitQuestion, false);

    EXPECT_EQ(Controller(link).Dive_InitRS232(0, 5), 0);
    EXPECT_EQ(openPortNumber(link), 40);
    EXPECT_EQ(other.received(), "");
    EXPECT_EQ(identityTalk(link), 0);
}

TEST_F(SerialLinkTest, OpenFailuresSayWhyInPlainWords)
{
    struct Case {
        const char *name;
        int port;
        std::string device;  // empty: no device at all
        std::string why;
    };
    const Case cases[] = {
        {"missing", 250, "/nonexistent/tty250", "/nonexistent/tty250 does not exist: is the adapter plugged in?"},
        {"noDevice", 6, "", "COM6 stands for no device on this computer."},
        {"inUse", 8, sim->serialDevice(), sim->serialDevice() + " is in use by another program, or locked by one."},
    };
    for (const Case &c : cases) {
        // The link's own port is open, so another number for its device finds it in use.
        openLink(7, 0.5);
        env.mapPort(c.port, c.device);
        PopupScript popups;
        popups.expectMessage("Error", "COM-Error: Unable to open port\n" + c.why);
        EXPECT_EQ(Controller(link).Dive_InitRS232(c.port, 1), -3) << c.name;
        popups.verify();
    }
}

// Run as the unprivileged user "nobody" in a child process: root may open anything.
TEST_F(SerialLinkTest, NoPermissionNamesTheGroupToJoin)
{
    if (geteuid() == 0) {
        // On false the test ends here; on true the rest of the body runs under the other user. The
        // directory is made after this point so that it belongs to the user who opens the file.
        if (!RunTestAs("nobody"))
            return;
    }
    QTemporaryDir dir;
    const std::string device = dir.filePath("ttyUSB9").toStdString();
    {
        QFile file(QString::fromStdString(device));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Read permission alone is not enough for a port that must also be written, so even the
        // file's owner is refused.
        file.setPermissions(QFile::ReadOwner);
    }
    env.mapPort(9, device);
    // Read from the file, since the group depends on the user who runs the test.
    const std::string group = groupOf(device);
    PopupScript popups;
    popups.expectMessage("Error", "COM-Error: Unable to open port\nNo permission to use " + device +
                                      ": add your user to the group \"" + group + "\" (sudo usermod -aG " +
                                      group + " $USER) and log in again.");
    EXPECT_EQ(Controller(link).Dive_InitRS232(9, 1), -3);
}

// Adds nothing to the fixture; it gives the port list tests a suite name of their own.
class ComPortListTest : public SerialLinkTest {};

TEST_F(ComPortListTest, NoPortsListsNothing)
{
    EXPECT_TRUE(listSerialPorts(openPortNumber(link)).empty());
}

TEST_F(ComPortListTest, ListsOpenablePortsWithTheirDevicesAndKeepsTheLink)
{
    DeadLine spare;
    env.mapPort(9, spare.device);
    env.mapPort(12, "/nonexistent/tty12");
    mapToSimulator(7);
    PopupScript noPopups;
    ASSERT_EQ(Controller(link).Dive_InitRS232(7, 1), 0);

    // Port 7 is held by the link and would fail a trial open, yet it must be listed; its number is
    // passed in for that. Port 12 has a path but no device and is left out, so two entries remain,
    // in order of number.
    const std::vector<SerialPortEntry> ports = listSerialPorts(openPortNumber(link));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].number, 7);
    EXPECT_EQ(ports[0].device, sim->serialDevice());
    EXPECT_EQ(ports[1].number, 9);
    EXPECT_EQ(ports[1].device, spare.device);
    // Listing must let go of the ports it tried, and must not disturb the open link, which the
    // exchange below confirms.
    EXPECT_TRUE(deviceFree(spare.device));
    EXPECT_EQ(identityTalk(link), 0);
}
}
