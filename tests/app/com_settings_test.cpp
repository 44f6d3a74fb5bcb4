// The communication settings pop-up, driven through its menu, buttons and close box:
// the port list, the search, connecting, disconnecting and the paused timer. Every
// search runs in a network of the test's own.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/startup.h"
#include "app/uir.h"
#include "link/link.h"
#include "platform/rs232.h"
#include "ui/ui.h"
#include "simulator.h"
#include "support/app_harness.h"
#include "support/netns.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QUdpSocket>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {
// Texts the tests hand to expectMessage or compare with the title. A failed start or connection is
// expected to bring two pop-ups in a row: the cause (kNoController or kTcpFailed), then kOffline.
const char *const kOffline = "TRM_Init failed - OFFLINE mode";
const char *const kTcpFailed = "TRM Init\nTCP Connection to TRM440 failed!";
const char *const kNoController = "TRM_Init:\nTRM not powered or no communication found!\n";
const char *const kNoNetwork = "No network ports found!";
const char *const kTitle = "PC-Control TR441";
// Serves two purposes here: the TCP port of a discoverable() simulator and the UDP port that the
// holders occupy in the test of a search beside other sockets.
constexpr int kDiscoveryPort = 4000;
const char *const kWriteFailed = "Write COM settings failed!";
// Only the first part of the pop-up's text: the test appends "\nNothing was stored." to it, as it
// does for the other refusals of a typed server.
const char *const kNothingFoundRefused = "IP / Name: the search found no controller to connect to.\n"
                                         "Type the controller's network name or address, or search again.";
const char *const kNoLinkChosen = "No controller chosen yet - OFFLINE mode.\n"
                                  "Under Communication settings, choose the serial\n"
                                  "port or type the controller's network address,\n"
                                  "then press Connect.";
// Command numbers as requestsOf() puts them together from a frame, low byte first: 0x000F travels
// as the bytes 0F 00.
constexpr int kReadSettings = 0x0101;
constexpr int kReadErrorList = 0x000F;
// The numbers a typed device path can get.
constexpr int kFirstTypedPort = 97;
// Inclusive, so 97 to 250 makes 154 numbers. If the program gave out numbers beyond this range,
// TypedPathWithoutANumberStopsConnect would leave some free and no longer provoke the refusal.
constexpr int kLastTypedPort = 250;

// Counts the frames the simulator has received with this command since its list was last cleared.
// Call clearRequests() first where the start-up's own requests must not count.
int requestsOf(const Simulator &sim, int command)
{
    int count = 0;
    // The size test comes first so that bytes 3 and 4 are not read from a shorter frame. The whole
    // comparison is the condition of "? 1 : 0": bytes 01 01 give 0x0101 and add 1 for
    // kReadSettings, another command adds 0.
    for (const std::vector<uint8_t> &frame : sim.requests())
        count += frame.size() >= 5 && (frame[3] | frame[4] << 8) == command ? 1 : 0;
    return count;
}

// Returns the labels in list order, so comparing the result with a vector checks number, order and
// text at once. If the count cannot be read, the failure is recorded and the test goes on with
// what was returned.
std::vector<std::string> items(int control)
{
    int count = 0;
    EXPECT_EQ(GetNumListItems(panels.comset, control, &count), 0);
    std::vector<std::string> labels;
    for (int i = 0; i < count; ++i) {
        std::string label;
        GetLabelFromIndex(panels.comset, control, i, label);
        labels.push_back(label);
    }
    return labels;
}

// Types text into IP / Name as the user would, in place of what it held.
void typeServer(const std::string &text)
{
    // The keys go to the line edit inside the combo box and are inserted at its cursor, hence the
    // clear() before them. A failed ASSERT leaves only this helper; the calling test runs on.
    auto *combo = qobject_cast<QComboBox *>(ControlWidget(panels.comset, COMSET_serverIP));
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEditable());
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QString::fromStdString(text));
}

int value(int control)
{
    // Starts at -1 so that a failed read cannot pass for 0, which is the real value of the "not
    // found" entry in the port list.
    int v = -1;
    EXPECT_EQ(GetCtrlVal(panels.comset, control, &v), 0);
    return v;
}

// Opens the pop-up through the menu, so the program's own handling runs, including the stopping of
// the live timer that ComSettingsTimer checks.
void openComSettings(AppHarness &app)
{
    app.chooseMenu(MENUBAR_COM);
    ASSERT_TRUE(app.panelVisible(panels.comset));
}

void press(AppHarness &app, int button) { app.commit(panels.comset, button); }

// Starts the program on a controller at serial port 3, with a stored server name.
void startOnSerialPort(AppHarness &app, const std::vector<std::string> &more = {})
{
    // The stored mode is network (0), yet the argument "3" makes the program start on serial port
    // 3 and store ComMode 1 and ComPort 3. Tests that refuse a Connect rely on this: with mode 0
    // chosen in the pop-up, a wrongly stored setting would show as 1 turning into 0.
    app.setRegistryNumber("ComMode", 0);
    app.setRegistryText("ServerName", "nowhere");
    app.serialController(3);
    std::vector<std::string> arguments{"3"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    ASSERT_EQ(app.start(arguments), 0);
    ASSERT_EQ(rs232Port(), 3);
}

// A simulator answering discovery (and TCP on port 4000 when tcp is set) on the
// given address, started in namespace ns ("" = where the test runs).
std::unique_ptr<Simulator> discoverable(const std::string &ns, const std::string &address,
                                        const std::string &name, bool tcp = false)
{
    SimOptions options;
    options.tcpPort = tcp ? kDiscoveryPort : -1;
    options.tcpAddress = address;
    options.udpAddress = tcp ? "0.0.0.0" : address;
    options.udpName = name;
    // The guard has to live until start() has opened the sockets: a Linux socket belongs to the
    // network namespace in which it was created and stays there after the guard is gone.
    std::unique_ptr<InNamespace> in;
    if (!ns.empty())
        in = std::make_unique<InNamespace>(ns);
    auto sim = std::make_unique<Simulator>(options);
    EXPECT_TRUE(sim->start()) << sim->error();
    return sim;
}
}

// In these labels a double underscore marks the next letter as the shortcut key. The seven letters
// are P, C, I, S, n, D and v, so no two controls share one.
TEST(ComSettings, FormHasEveryControlWithItsLabel)
{
    AppHarness app;
    startOnSerialPort(app);
    struct Case {
        int control;
        const char *label;
    };
    for (const Case &c : {Case{COMSET_comMode, "__Port"}, Case{COMSET_comPort, "__ComPort"},
                          Case{COMSET_serverIP, "__IP / Name"}, Case{COMSET_search, "__Search"},
                          Case{COMSET_comOK, "Co__nnect"}, Case{COMSET_comClose, "__Disconnect"},
                          Case{COMSET_comDevice, "De__vice path"}}) {
        std::string label;
        EXPECT_EQ(GetCtrlAttribute(panels.comset, c.control, ATTR_LABEL_TEXT, label), 0);
        EXPECT_EQ(label, c.label);
    }
    std::string title;
    GetPanelAttribute(panels.comset, ATTR_TITLE, title);
    EXPECT_EQ(title, "Communication settings");
    EXPECT_NE(PanelWidget(panels.comset)->layout(), nullptr);
}

// The second controller and the stored port 8 come after the start, while the link is on port 3.
// The pop-up must therefore build its list and read the stored port when it opens, and not take
// the selection from the link in use.
TEST(ComSettings, PortListShowsEachNumberWithItsDeviceAndSelectsTheStoredPort)
{
    AppHarness app;
    startOnSerialPort(app);
    app.serialController(8);
    app.setRegistryNumber("ComPort", 8);
    openComSettings(app);

    const std::vector<std::string> expected{
        "COM3  " + SerialDeviceForPort(3),
        "COM8  " + SerialDeviceForPort(8),
    };
    EXPECT_EQ(items(COMSET_comPort), expected);
    EXPECT_EQ(value(COMSET_comPort), 8);
    // The link's own port is listed without being touched.
    EXPECT_EQ(rs232Port(), 3);
}

// A search that found nothing leaves nothing to connect to: Connect says so, and
// neither stores "not found" (the next start would try it) nor touches the link.
TEST(ComSettings, ConnectAfterASearchThatFoundNothingIsRefused)
{
    // A false result ends the body before anything is started, so no search goes out on the
    // machine's real network.
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnSerialPort(app);
    openComSettings(app);
    // The message is announced before the press, because the pop-up appears while the press is
    // still being handled.
    app.popups.expectMessage("Error", kNoNetwork);
    press(app, COMSET_search);
    EXPECT_EQ(items(COMSET_serverIP), std::vector<std::string>{"not found"});

    // Mode 0 makes Connect use IP / Name, whose only entry is now "not found". The same entry is
    // harmless further down, where mode 1 is chosen: Connect then succeeds without a message and
    // still leaves the stored name alone.
    SetCtrlVal(panels.comset, COMSET_comMode, 0);
    app.popups.expectMessage("Error", std::string(kNothingFoundRefused) + "\nNothing was stored.");
    press(app, COMSET_comOK);
    app.popups.verify();

    EXPECT_TRUE(app.panelVisible(panels.comset)) << "the pop-up stays open for another try";
    EXPECT_EQ(app.registryText("ServerName"), "nowhere");
    EXPECT_EQ(app.registryNumber("ComMode"), 1u);
    EXPECT_EQ(app.registryNumber("ComPort"), 3u);
    EXPECT_EQ(rs232Port(), 3);
    EXPECT_EQ(app.title(), kTitle);

    // With the serial link chosen the unusable name is not stored either.
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    SetCtrlVal(panels.comset, COMSET_comPort, 3);
    press(app, COMSET_comOK);
    EXPECT_EQ(rs232Port(), 3);
    EXPECT_EQ(app.registryText("ServerName"), "nowhere");
}

// Names and addresses the user types into IP / Name that cannot be used: each is
// refused with the field named; nothing is stored and the link stays as it was.
TEST(ComSettings, TypedServerThatCannotBeUsedIsRefused)
{
    struct Case {
        std::string typed;
        std::string message;
    };
    // One character more than the 79 that the message allows.
    const std::string tooLong(80, 'a');
    // Three blanks get the same message as an empty field, since blanks at the ends are cut off
    // before the check; a blank between two words gets a message of its own.
    const Case cases[] = {
        {"", "IP / Name: no controller is chosen.\n"
             "Type the controller's network name or address, or press Search and pick one."},
        {"   ", "IP / Name: no controller is chosen.\n"
                "Type the controller's network name or address, or press Search and pick one."},
        {"lab controller", "IP / Name: \"lab controller\" is no network name or address: it holds a blank."},
        {tooLong, "IP / Name: \"" + tooLong + "\" is too long: at most 79 characters."},
    };
    AppHarness app;
    startOnSerialPort(app);
    openComSettings(app);
    // A refusal leaves the pop-up open, so one opening serves all cases. Each round also shows
    // that the round before it stored nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        SetCtrlVal(panels.comset, COMSET_comMode, 0);
        typeServer(c.typed);
        app.popups.expectMessage("Error", c.message + "\nNothing was stored.");
        press(app, COMSET_comOK);
        app.popups.verify();
        EXPECT_TRUE(app.panelVisible(panels.comset));
        EXPECT_EQ(app.registryText("ServerName"), "nowhere");
        EXPECT_EQ(app.registryNumber("ComMode"), 1u);
        EXPECT_EQ(rs232Port(), 3);
    }
    app.closePanel(panels.comset);
}

// A controller the broadcast does not reach: its address is typed into IP / Name.
// Connecting from OFFLINE takes the suffix off the title and starts the live view,
// and the next start uses the typed address.
TEST(ComSettings, TypedAddressConnectsFromTheFirstStart)
{
    AppHarness app;
    const std::string address = app.tcpController();
    app.popups.expectMessage("Message", kNoLinkChosen);
    ASSERT_EQ(app.start(), 0);
    app.popups.verify();
    ASSERT_EQ(app.title(), std::string(kTitle) + " - OFFLINE");

    openComSettings(app);
    SetCtrlVal(panels.comset, COMSET_comMode, 0);
    // The blanks around the address must be gone from the registry entry below, which is compared
    // with the bare address.
    typeServer(" " + address + " ");
    press(app, COMSET_comOK);

    EXPECT_FALSE(app.panelVisible(panels.comset));
    EXPECT_EQ(tcpConnected(), 1);
    EXPECT_EQ(app.controller().tcpConnectionCount(), 1);
    EXPECT_EQ(app.title(), kTitle);
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_EQ(app.registryText("ServerName"), address);
    EXPECT_EQ(app.registryNumber("ComMode"), 0u);
    // Taken after connecting, so the requests of the read-back are not mistaken for polls by the
    // timer.
    const int before = app.controller().requestCount();
    app.tick(panels.meas, MEAS_TIMER, 5);
    EXPECT_GT(app.controller().requestCount(), before) << "the live view polls";

    // Starts with what the registry holds, so a connection here proves that both the mode and the
    // typed address were stored in a usable form.
    ASSERT_EQ(app.restart(), 0);
    EXPECT_EQ(tcpConnected(), 1);
    EXPECT_EQ(app.title(), kTitle);
    std::string shown;
    GetCtrlVal(panels.comset, COMSET_serverIP, shown);
    EXPECT_EQ(shown, address);
}

TEST(ComSettings, NotFoundWithRs232StartsTheAutomaticSearch)
{
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    // Port 0 stands for the automatic search. It is also the value behind "not found", the single
    // entry of a list with no devices.
    app.setRegistryNumber("ComPort", 0);
    app.popups.expectMessage("Error", kNoController).expectMessage("Error", kOffline);
    ASSERT_EQ(app.start(), 0);
    openComSettings(app);
    EXPECT_EQ(items(COMSET_comPort), std::vector<std::string>{"not found"});
    EXPECT_EQ(value(COMSET_comPort), 0);

    // A controller plugged in while the pop-up is open: only the search can find it.
    app.serialController(5);
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    press(app, COMSET_comOK);
    app.popups.verify();

    EXPECT_EQ(rs232Port(), 5);
    // The link is on port 5, but the registry keeps 0: the choice of the automatic search is
    // stored, not the port it found.
    EXPECT_EQ(app.registryNumber("ComPort"), 0u);
    EXPECT_EQ(app.registryNumber("ComMode"), 1u);
    EXPECT_GT(app.controller().requestCount(), 0);
    // Online again: the title no longer says OFFLINE.
    EXPECT_EQ(app.title(), kTitle);
}

// Starts on a working TCP link to show that the search gives it up even when nothing answers. The
// close box does not bring the link back, but the live timer runs again.
TEST(ComSettings, SearchClosesTheNetworkLinkEvenWhenTheWindowIsClosed)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    app.setRegistryNumber("ComMode", 0);
    app.setRegistryText("ServerName", "nowhere");
    const std::string address = app.tcpController();
    ASSERT_EQ(app.start({address}), 0);
    ASSERT_EQ(tcpConnected(), 1);
    openComSettings(app);

    app.popups.expectMessage("Error", kNoNetwork);
    press(app, COMSET_search);
    EXPECT_EQ(tcpConnected(), 0);
    app.closePanel(panels.comset);
    app.popups.verify();

    EXPECT_FALSE(app.panelVisible(panels.comset));
    EXPECT_EQ(tcpConnected(), 0);
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

// ---- the paused timer

enum class Step { Open, CloseBox, Disconnect, Connect };

// The steps run in order on one program; the last three fields give the state expected after the
// last step. Port 0 means that no serial link is open.
struct TimerCase {
    const char *name;
    bool testMode;
    std::vector<Step> steps;
    bool measRuns;
    bool testRuns;
    int linkPort;  // rs232Port() afterwards
};

// GoogleTest finds this by argument type when it prints a parameter. Without it, a failing case
// would be shown as raw bytes instead of its name.
void PrintTo(const TimerCase &c, std::ostream *os) { *os << c.name; }

// In the last row the first Open stops the measurement timer and notes it, and Disconnect closes
// the pop-up without restarting it. The second Open finds no timer running and must not overwrite
// the note, so CloseBox starts the measurement timer although the port is 0.
const TimerCase kTimerCases[] = {
    {"closeBoxRestartsMeas", false, {Step::Open, Step::CloseBox}, true, false, 3},
    {"closeBoxRestartsTest", true, {Step::Open, Step::CloseBox}, false, true, 3},
    {"connectRestartsMeas", false, {Step::Open, Step::Connect}, true, false, 3},
    {"connectRestartsTest", true, {Step::Open, Step::Connect}, false, true, 3},
    {"disconnectLeavesBothStopped", false, {Step::Open, Step::Disconnect}, false, false, 0},
    // Neither runs as the second pop-up opens; the first one's note still holds.
    {"earlierNoteOfMeasHolds", false, {Step::Open, Step::Disconnect, Step::Open, Step::CloseBox}, true, false, 0},
};

class ComSettingsTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(ComSettingsTimer, StopsTheLiveTimerAndRestartsTheNotedOne)
{
    const TimerCase &c = GetParam();
    AppHarness app;
    // The argument "T" decides which timer is the live one: TEST_TIMER with it, MEAS_TIMER
    // without.
    startOnSerialPort(app, c.testMode ? std::vector<std::string>{"T"} : std::vector<std::string>{});
    for (Step step : c.steps) {
        switch (step) {
        case Step::Open:
            openComSettings(app);
            EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
            EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
            break;
        case Step::CloseBox: app.closePanel(panels.comset); break;
        case Step::Disconnect: press(app, COMSET_comClose); break;
        case Step::Connect:
            SetCtrlVal(panels.comset, COMSET_comMode, 1);
            press(app, COMSET_comOK);
            break;
        }
    }
    EXPECT_FALSE(app.panelVisible(panels.comset));
    EXPECT_EQ(app.timerEnabled(panels.meas, MEAS_TIMER), c.measRuns);
    EXPECT_EQ(app.timerEnabled(panels.test, TEST_TIMER), c.testRuns);
    EXPECT_EQ(rs232Port(), c.linkPort);
    // Holds for the Disconnect rows too: closing the link on purpose does not add the OFFLINE
    // suffix.
    EXPECT_EQ(app.title(), kTitle);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ComSettingsTimer, ::testing::ValuesIn(kTimerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Connect reads the controller back into the views, as the start-up does.
TEST(ComSettings, ConnectRunsTheReadBack)
{
    AppHarness app;
    startOnSerialPort(app, {"T"});
    Simulator &sim = app.controller();
    // The start has already read the controller back once. Emptying the text box and the request
    // list makes the checks below count only what Connect does: one read of the settings and one
    // of the error list.
    ResetTextBox(panels.test, TEST_TEXTBOX, "");
    sim.clearRequests();
    openComSettings(app);
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    press(app, COMSET_comOK);
    EXPECT_EQ(requestsOf(sim, kReadSettings), 1);
    EXPECT_EQ(requestsOf(sim, kReadErrorList), 1);
    int lines = 0;
    GetNumTextBoxLines(panels.test, TEST_TEXTBOX, &lines);
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(app.timerEnabled(panels.test, TEST_TIMER));
}

TEST(ComSettings, WriteFailureIsReportedAndTheConnectionStillMade)
{
    AppHarness app;
    // Broken before the start, because the start with port 3 stores its settings as well: one
    // message is expected there and a second one from Connect. startOnSerialPort() does not fit
    // here, as it writes to the registry and expects no pop-up.
    app.breakRegistry();
    Simulator &sim = app.serialController(3);
    app.popups.expectMessage("Error", kWriteFailed);
    ASSERT_EQ(app.start({"3"}), 0);
    app.popups.verify();
    sim.clearRequests();

    openComSettings(app);
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    SetCtrlVal(panels.comset, COMSET_comPort, 3);
    app.popups.expectMessage("Error", kWriteFailed);
    press(app, COMSET_comOK);
    app.popups.verify();
    EXPECT_EQ(rs232Port(), 3);
    EXPECT_EQ(requestsOf(sim, kReadSettings), 1);
    EXPECT_EQ(app.title(), kTitle);
}

// A typed path that gets no number stops Connect: nothing is stored or closed,
// and the pop-up stays open for another try.
TEST(ComSettings, TypedPathWithoutANumberStopsConnect)
{
    AppHarness app;
    startOnSerialPort(app);
    // Kept as optional values, so an entry that is absent before Connect must also be absent after
    // it.
    const std::optional<unsigned long> mode = app.registryNumber("ComMode");
    const std::optional<unsigned long> port = app.registryNumber("ComPort");
    // Every number a typed path could get already stands for something.
    for (int n = kFirstTypedPort; n <= kLastTypedPort; ++n)
        app.env.mapPort(n, "");
    openComSettings(app);
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    const std::string device = "/dev/serial/by-id/usb-QW_TRM440-if00";
    SetCtrlVal(panels.comset, COMSET_comDevice, device);
    app.popups.expectMessage("Error", "No port number could be given to " + device + ".");
    press(app, COMSET_comOK);
    app.popups.verify();
    EXPECT_TRUE(app.panelVisible(panels.comset));
    EXPECT_EQ(rs232Port(), 3);
    EXPECT_EQ(app.registryNumber("ComMode"), mode);
    EXPECT_EQ(app.registryNumber("ComPort"), port);
    app.closePanel(panels.comset);
}

// The title says OFFLINE once, however many connections failed, and no more once
// one succeeds.
TEST(ComSettings, FailedConnectionsGiveTheSuffixOnceAndASuccessTakesItOff)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnSerialPort(app);
    // The second round begins with the suffix already in the title; adding it blindly would give
    // "- OFFLINE - OFFLINE". Both rounds try the stored name "nowhere", which nothing in the
    // test's own network answers to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        openComSettings(app);
        SetCtrlVal(panels.comset, COMSET_comMode, 0);
        app.popups.expectMessage("Error", kTcpFailed).expectMessage("Error", kOffline);
        press(app, COMSET_comOK);
        app.popups.verify();
        // The noted timer runs again, link or not.
        EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
        EXPECT_EQ(app.title(), std::string(kTitle) + " - OFFLINE");
    }
    EXPECT_EQ(app.registryText("ServerName"), "nowhere");

    openComSettings(app);
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    SetCtrlVal(panels.comset, COMSET_comPort, 3);
    press(app, COMSET_comOK);
    EXPECT_EQ(rs232Port(), 3);
    EXPECT_EQ(app.title(), kTitle);
}

// ---- connecting from OFFLINE: the live view polls again by the start-up's rule

struct OfflineCase {
    const char *name;
    bool testMode;
    bool liveViewShown;   // the live view is the view on screen when Connect is pressed
    bool readBackFails;   // the controller's settings come back of the wrong size
    bool liveTimerRuns;
};

void PrintTo(const OfflineCase &c, std::ostream *os) { *os << c.name; }

// The title loses its suffix in every row, because the link is made each time. The live timer
// needs more: its view must be on screen and the read-back must succeed. The third row lacks the
// first condition, the fourth the second.
const OfflineCase kOfflineCases[] = {
    {"measurementView", false, true, false, true},
    {"testView", true, true, false, true},
    {"anotherViewShown", false, false, false, false},
    {"readBackFails", false, true, true, false},
};

class ConnectFromOffline : public ::testing::TestWithParam<OfflineCase> {};

TEST_P(ConnectFromOffline, TakesTheSuffixOffAndStartsTheShownLiveView)
{
    const OfflineCase &c = GetParam();
    AppHarness app;
    // The stored serial link finds no controller: the program starts OFFLINE.
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 0);
    app.popups.expectMessage("Error", kNoController).expectMessage("Error", kOffline);
    // The "0" is the port argument and asks for the automatic search, like the stored ComPort 0;
    // it is there so that "T" can follow it.
    ASSERT_EQ(app.start(c.testMode ? std::vector<std::string>{"0", "T"} : std::vector<std::string>{}), 0);
    app.popups.verify();
    ASSERT_EQ(app.title(), std::string(kTitle) + " - OFFLINE");
    const int view = c.testMode ? panels.test : panels.meas;
    const int timer = c.testMode ? int(TEST_TIMER) : int(MEAS_TIMER);
    ASSERT_FALSE(app.timerEnabled(view, timer));
    if (!c.liveViewShown)
        HidePanel(view);

    // Appears only after the failed start, so it is Connect that finds it.
    Simulator &sim = app.serialController(5);
    // Three bytes are too few for the settings, which brings up the size message while the link
    // itself stays open.
    if (c.readBackFails)
        sim.setReplyOverride(kReadSettings, {1, 2, 3});
    openComSettings(app);
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    SetCtrlVal(panels.comset, COMSET_comPort, 5);
    if (c.readBackFails)
        app.popups.expectMessage("Error", "Settings size dont match device");
    press(app, COMSET_comOK);
    app.popups.verify();

    EXPECT_EQ(rs232Port(), 5);
    EXPECT_EQ(app.title(), kTitle);
    EXPECT_EQ(app.timerEnabled(view, timer), c.liveTimerRuns);
    // The live view of the other mode must stay stopped in every row, whether or not the chosen
    // one starts.
    EXPECT_FALSE(app.timerEnabled(c.testMode ? panels.meas : panels.test, c.testMode ? int(MEAS_TIMER) : int(TEST_TIMER)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectFromOffline, ::testing::ValuesIn(kOfflineCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ComSettings, TypedDevicePathConnectsAndIsUsedAtTheNextStart)
{
    // A simulator of the test's own, since app.serialController() would give the device a port
    // number; here only its path is known. Declared before app, it is destroyed after it and also
    // serves the restart.
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    Simulator sim(options);
    ASSERT_TRUE(sim.start()) << sim.error();
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 0);
    app.popups.expectMessage("Error", kNoController).expectMessage("Error", kOffline);
    ASSERT_EQ(app.start(), 0);
    app.popups.verify();

    openComSettings(app);
    SetCtrlVal(panels.comset, COMSET_comMode, 1);
    SetCtrlVal(panels.comset, COMSET_comDevice, sim.serialDevice());
    press(app, COMSET_comOK);

    const int port = rs232Port();
    EXPECT_GE(port, 97);
    EXPECT_EQ(app.registryNumber("ComPort"), unsigned(port));
    EXPECT_EQ(value(COMSET_comPort), port);
    // The path has been given a port number and is now the last entry of the list, in the same
    // form as the others: number, two blanks, device.
    EXPECT_EQ(items(COMSET_comPort).back(), "COM" + std::to_string(port) + "  " + sim.serialDevice());
    // Filled beforehand so that the empty text below must come from the control and not from a
    // read that did nothing.
    std::string typed = "left over";
    GetCtrlVal(panels.comset, COMSET_comDevice, typed);
    EXPECT_EQ(typed, "");
    const int requestsOfFirstRun = sim.requestCount();
    EXPECT_GT(requestsOfFirstRun, 0);

    // The registry holds only the number, so reaching the same device again shows that the
    // number's link to the path outlives the program.
    ASSERT_EQ(app.restart(), 0);
    EXPECT_EQ(rs232Port(), port);
    EXPECT_EQ(app.title(), kTitle);
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_EQ(value(COMSET_comPort), port);
    EXPECT_GT(sim.requestCount(), requestsOfFirstRun);
}

// ---- discovery in a network of the test's own: the program's side holds
// 10.44.0.1, a controller 10.44.0.2, joined by a veth pair.

class ComSettingsNetwork : public ::testing::Test {
protected:
    // The order matters: the simulator is started on the device's side, then the test moves to the
    // PC's side, and only then does the program start, so that its sockets belong there. If the
    // network cannot be set up, the test is skipped.
    void SetUp() override
    {
        if (!net.ok())
            GTEST_SKIP() << net.error();
        app.env.set("TRM440_LOCAL_ADDRESSES", TestNetwork::kPcAddress);
        controller = discoverable(net.device(), TestNetwork::kDeviceAddress, "TR441 lab", true);
        in = std::make_unique<InNamespace>(net.pc());
        ASSERT_TRUE(in->ok());
        startOnSerialPort(app);
        openComSettings(app);
    }

    // Members are destroyed in reverse order: the program goes first, while still on the PC's
    // side, then the namespace guard and the simulator, and the network last. Keep this order when
    // adding members.
    TestNetwork net;
    std::unique_ptr<Simulator> controller;
    std::unique_ptr<InNamespace> in;
    AppHarness app;
};

TEST_F(ComSettingsNetwork, FoundControllerItemStoresTheBareAddress)
{
    press(app, COMSET_search);
    ASSERT_EQ(items(COMSET_serverIP), std::vector<std::string>{"10.44.0.2: TR441 lab"});

    SetCtrlVal(panels.comset, COMSET_comMode, 0);
    press(app, COMSET_comOK);
    EXPECT_EQ(app.registryText("ServerName"), TestNetwork::kDeviceAddress);
    EXPECT_EQ(app.registryNumber("ComMode"), 0u);
    EXPECT_EQ(tcpConnected(), 1);
    EXPECT_EQ(rs232Port(), 0);
    EXPECT_EQ(controller->tcpConnectionCount(), 1);
    EXPECT_EQ(app.title(), kTitle);
}

// Holders of port 4000 on the program's side that the search works beside.
TEST_F(ComSettingsNetwork, SearchWorksWhileOtherSocketsHoldPort4000)
{
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    struct Holder {
        const char *name;
        QHostAddress address;
        QAbstractSocket::BindMode mode;
    };
    const Holder holders[] = {
        {"a simulator answering discovery on every address", QHostAddress::AnyIPv4, shared},
        {"a program on loopback that shares nothing", QHostAddress::LocalHost, QAbstractSocket::DontShareAddress},
        {"another copy of the program in its own search", QHostAddress(TestNetwork::kPcAddress), shared},
    };
    // Each socket lives for one round, so the holders are tested one at a time. The list is
    // cleared before each search, otherwise the entry of the previous round could hide a search
    // that found nothing.
    for (const Holder &holder : holders) {
        QUdpSocket socket;
        ASSERT_TRUE(socket.bind(holder.address, kDiscoveryPort, holder.mode)) << holder.name;
        ClearListCtrl(panels.comset, COMSET_serverIP);
        press(app, COMSET_search);
        EXPECT_EQ(items(COMSET_serverIP), std::vector<std::string>{"10.44.0.2: TR441 lab"}) << holder.name;
    }
}

// A simulator on a loopback address never hears a broadcast: the search asks it
// when the setting "SearchAddresses" names it.
TEST(ComSettings, SimulatorOnLoopbackIsFoundWhenTheSettingAsksForIt)
{
    if (!RunTestInOwnNetwork())
        return;
    auto sim = discoverable("", "127.0.0.1", "TR441 sim");
    for (bool asked : {false, true}) {
        AppHarness app;
        if (asked)
            app.setRegistryText("SearchAddresses", "127.0.0.9, 127.0.0.1");
        startOnSerialPort(app);
        openComSettings(app);
        if (!asked)
            app.popups.expectMessage("Error", kNoNetwork);
        press(app, COMSET_search);
        app.popups.verify();
        EXPECT_EQ(items(COMSET_serverIP),
                  std::vector<std::string>{asked ? "127.0.0.1: TR441 sim" : "not found"});
    }
}
