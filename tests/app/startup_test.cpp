// The program's start-up, its link choice from the registry and the command line,
// the access codes, OFFLINE mode and the ways the program ends.

#include "app/current_link.h"
#include "app/main_window.h"
#include "app/panels.h"
#include "app/startup.h"
#include "app/uir.h"
#include "device/connection.h"
#include "link/link.h"
#include "support/app_harness.h"
#include "ui/print_settings.h"
#include "ui/ui.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {
// The tests fill a registry, attach simulated controllers and list the message boxes to expect,
// all in an AppHarness, and then run start-up with a set of arguments. Start-up reads the registry
// and opens the link, so this preparation has to come before start(). Afterwards the tests compare
// the open link, the registry, the panels, the timers and the global startup and panels. The
// ending tests go on to run the event loop and shutDown(), and one test goes through programMain()
// instead, which does the whole sequence itself.
const char *const kReadFailed = "Read COM settings failed!";
const char *const kWriteFailed = "Write COM settings failed!";
const char *const kOffline = "TRM_Init failed - OFFLINE mode";
const char *const kTcpFailed = "TRM Init\nTCP Connection to TRM440 failed!";
const char *const kNoController = "TRM_Init:\nTRM not powered or no communication found!\n";
const char *const kNoLinkChosen = "No controller chosen yet - OFFLINE mode.\n"
                                  "Under Communication settings, choose the serial\n"
                                  "port or type the controller's network address,\n"
                                  "then press Connect.";

// A registry as a previous run over the network left it.
void storeNetworkChoice(AppHarness &app)
{
    // Mode 0 is TCP and 1 is serial. Port 7 is a value that no test using this helper gives a
    // controller, so a test that ends on another port shows that the argument won over the stored
    // choice.
    app.setRegistryNumber("ComMode", 0);
    app.setRegistryNumber("ComPort", 7);
    app.setRegistryText("ServerName", "old-server");
}

// A failed lookup is recorded against the running test but does not stop it, so the caller still
// compares the string it gets back.
std::string comboLabel(int panel, int control, int index)
{
    std::string label;
    EXPECT_EQ(GetLabelFromIndex(panel, control, index, label), 0);
    return label;
}

// The value starts at -1, which is none of the modes or ports the tests compare with, so a read
// that fails cannot pass as mode 0.
int ctrlValue(int panel, int control)
{
    int value = -1;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), 0);
    return value;
}
}

// Nothing stored yet and no argument: no link is tried that nobody chose (no
// "TCP Connection to TRM440 failed!"), and one box says how to choose one.
TEST(Startup, FirstRunWithoutRegistryGoesOfflineWithoutTryingALink)
{
    // When this returns false the body is left at once, and none of the checks below run in that
    // process.
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    // The box has to be announced before start(), because start-up itself shows it.
    app.popups.expectMessage("Message", kNoLinkChosen);
    ASSERT_EQ(app.start(), 0);
    app.popups.verify();
    EXPECT_EQ(app.popups.shown().size(), 1u) << "a link tried would have told its own failure";
    // This asks whether a value exists at all, not whether it is zero: a start without a choice
    // must not write the default mode 0 into the registry.
    EXPECT_FALSE(app.registryNumber("ComMode")) << "nothing is stored";

    EXPECT_EQ(app.title(), "PC-Control TR441 - OFFLINE");
    EXPECT_EQ(rs232Port(), 0);
    EXPECT_EQ(tcpConnected(), 0);
    EXPECT_TRUE(app.panelVisible(panels.panel));
    EXPECT_TRUE(app.panelVisible(panels.meas));
    // The live view is on screen even without a link, but its polling timer stays off. The main
    // window's timer runs in either case.
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
    EXPECT_TRUE(app.timerEnabled(panels.panel, PANEL_TIMER));
    // The communication settings show the defaults: TCP to no name yet.
    EXPECT_EQ(ctrlValue(panels.comset, COMSET_comMode), 0);
    int items = -1;
    GetNumListItems(panels.comset, COMSET_serverIP, &items);
    // The list holds one entry with an empty name rather than no entry, which is why index 0 can
    // be read next.
    EXPECT_EQ(items, 1);
    EXPECT_EQ(comboLabel(panels.comset, COMSET_serverIP, 0), "");

    // Measure needs a link: nothing happens.
    HidePanel(panels.meas);
    // Start-up had shown the live view, so it was hidden first. Otherwise its being visible would
    // say nothing about what the menu did.
    app.chooseMenu(MENUBAR_MEAS);
    EXPECT_FALSE(app.panelVisible(panels.meas));
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

TEST(Startup, ProfileTitleAndPrintAttributes)
{
    AppHarness app;
    // The profile must be chosen before start(), which takes the window title from it: TRM440
    // here, TR441 in the tests that leave the default profile.
    app.useProfile(Profile::V1_15);
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 2);
    app.serialController(2);
    ASSERT_EQ(app.start(), 0);
    EXPECT_EQ(app.title(), "PC-Control TRM440");
    EXPECT_EQ(GetPrintAttribute(ATTR_ORIENTATION), VAL_LANDSCAPE);
    EXPECT_EQ(GetPrintAttribute(ATTR_PRINT_AREA_WIDTH), 2600);
    EXPECT_EQ(GetPrintAttribute(ATTR_PRINT_AREA_HEIGHT), 1600);
    EXPECT_EQ(GetPrintAttribute(ATTR_PAGE_OFFSET), 200);
}

TEST(Startup, StoredSerialChoiceFillsTheCommunicationSettings)
{
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 4);
    app.serialController(4);
    ASSERT_EQ(app.start(), 0);

    // linkKind uses the same numbers as ComMode: 1 for serial here, 0 for TCP when a server name
    // is given.
    EXPECT_EQ(startup.linkKind, 1);
    EXPECT_EQ(rs232Port(), 4);
    EXPECT_EQ(app.title(), "PC-Control TR441");
    EXPECT_EQ(ctrlValue(panels.comset, COMSET_comMode), 1);
    EXPECT_EQ(ctrlValue(panels.comset, COMSET_comPort), 4);
    // The list index is not the port number: entry 0 carries port 4. Its label is the port, two
    // blanks and the device name of the simulated controller.
    EXPECT_EQ(comboLabel(panels.comset, COMSET_comPort, 0), "COM4  " + app.controller().serialDevice());
    // "ServerName" is not read for a serial link: the list holds one empty name.
    EXPECT_EQ(comboLabel(panels.comset, COMSET_serverIP, 0), "");
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
}

TEST(Startup, PortNumberArgumentOverridesTheRegistry)
{
    AppHarness app;
    storeNetworkChoice(app);
    app.serialController(3);
    // The argument turns the stored choice from mode 0 and port 7 into mode 1 and port 3, for this
    // run and in the registry alike.
    ASSERT_EQ(app.start({"3"}), 0);

    EXPECT_EQ(rs232Port(), 3);
    EXPECT_EQ(app.registryNumber("ComPort"), 3u);
    EXPECT_EQ(app.registryNumber("ComMode"), 1u);
    // A serial argument leaves the stored server name alone.
    EXPECT_EQ(app.registryText("ServerName"), "old-server");
    EXPECT_EQ(ctrlValue(panels.comset, COMSET_comMode), 1);
    EXPECT_EQ(ctrlValue(panels.comset, COMSET_comPort), 3);
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    // An open port alone would not prove much; a request that reached the simulator shows that the
    // program talks over it.
    EXPECT_GT(app.controller().requestCount(), 0);
}

TEST(Startup, ShortArgumentWithoutDigitsSearchesThePorts)
{
    AppHarness app;
    storeNetworkChoice(app);
    // No controller is attached, so the search finds nothing. Two boxes follow: one for the failed
    // search and one for going offline.
    app.popups.expectMessage("Error", kNoController).expectMessage("Error", kOffline);
    // Three characters without a digit still count as a port argument and give port 0, which means
    // searching. The four characters of "COM3" in the next test are taken as a server name.
    ASSERT_EQ(app.start({"abc"}), 0);
    EXPECT_EQ(startup.startPort, 0);
    // The 0 is stored in place of the 7, so the registry holds the search and not the port that
    // was last used.
    EXPECT_EQ(app.registryNumber("ComPort"), 0u);
    EXPECT_EQ(app.registryNumber("ComMode"), 1u);
    EXPECT_EQ(app.title(), "PC-Control TR441 - OFFLINE");
}

TEST(Startup, LongArgumentIsAServerName)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 3);
    // The name cannot be resolved in a network of loopback only: no connection.
    app.popups.expectMessage("Error", kTcpFailed).expectMessage("Error", kOffline);
    // "COM3" looks like a port but is handled as a host name, so start-up tries TCP although the
    // registry holds a serial choice.
    ASSERT_EQ(app.start({"COM3"}), 0);

    EXPECT_EQ(startup.linkKind, 0);
    EXPECT_EQ(startup.serverName, "COM3");
    EXPECT_EQ(app.registryText("ServerName"), "COM3");
    EXPECT_EQ(app.registryNumber("ComMode"), 0u);
    EXPECT_EQ(app.registryNumber("ComPort"), 3u);
    int items = 0;
    GetNumListItems(panels.comset, COMSET_serverIP, &items);
    EXPECT_EQ(items, 1);
    EXPECT_EQ(comboLabel(panels.comset, COMSET_serverIP, 0), "COM3");
    EXPECT_EQ(ctrlValue(panels.comset, COMSET_comMode), 0);
}

TEST(Startup, ServerNameArgumentConnectsOverTcp)
{
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 9);
    // The address is needed as the argument, so the TCP controller has to exist before start().
    const std::string address = app.tcpController();
    ASSERT_EQ(app.start({address}), 0);
    EXPECT_EQ(tcpConnected(), 1);
    // Exactly one connection: start-up does not open a second one to try the address out first.
    EXPECT_EQ(app.controller().tcpConnectionCount(), 1);
    EXPECT_EQ(app.registryText("ServerName"), address);
    EXPECT_EQ(app.registryNumber("ComMode"), 0u);
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

TEST(Startup, TooLongServerNameIsRefused)
{
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 6);
    app.serialController(6);
    // With kServerNameMax at 259 this makes 260 characters, the shortest name that is refused.
    const std::string name(kServerNameMax + 1, 'a');
    app.popups.expectMessage("Error", "Server name too long (at most 259 characters): the argument is ignored.");
    ASSERT_EQ(app.start({name}), 0);
    // The stored choice stands, untouched.
    EXPECT_EQ(startup.linkKind, 1);
    EXPECT_EQ(rs232Port(), 6);
    EXPECT_EQ(app.registryNumber("ComMode"), 1u);
    // The refused name must not reach the registry either. The check is for a missing value, so
    // even an empty stored name would fail it.
    EXPECT_FALSE(app.registryText("ServerName"));
}

TEST(Startup, RegistryWriteFailureIsReportedAndTheArgumentStillUsed)
{
    AppHarness app;
    app.breakRegistry();
    app.serialController(8);
    // Only the write is expected to be reported. The argument decides the link, so start-up goes
    // on to port 8 although the choice could not be stored.
    app.popups.expectMessage("Error", kWriteFailed);
    ASSERT_EQ(app.start({"8"}), 0);
    EXPECT_EQ(rs232Port(), 8);
    EXPECT_EQ(app.title(), "PC-Control TR441");
}

TEST(Startup, FirstStartWithAnArgumentShowsNoBox)
{
    AppHarness app;
    app.serialController(3);
    ASSERT_EQ(app.start({"3"}), 0);
    // No box was announced, so this holds start-up to showing none: an empty registry is not a
    // read failure when an argument names the link.
    app.popups.verify();
    EXPECT_EQ(rs232Port(), 3);
    EXPECT_EQ(app.registryNumber("ComMode"), 1u);
    EXPECT_EQ(app.registryNumber("ComPort"), 3u);
}

// A stored link that cannot be read is a failure, unlike one never stored.
TEST(Startup, UnreadableStoredLinkIsReported)
{
    struct Case {
        const char *name;
        // The lambdas below capture nothing, so each converts to this plain function pointer.
        void (*store)(AppHarness &);
    };
    // A ComMode that is missing altogether is a first start and stays silent. Once a mode is
    // stored, a port that is missing or is not a number makes the choice unreadable.
    const Case cases[] = {
        {"ComMode not a number", [](AppHarness &app) { app.setRegistryText("ComMode", "serial"); }},
        {"ComPort missing", [](AppHarness &app) { app.setRegistryNumber("ComMode", 1); }},
        {"ComPort not a number", [](AppHarness &app) {
             app.setRegistryNumber("ComMode", 1);
             app.setRegistryText("ComPort", "three");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The harness is made anew for each case, so no registry value or open port carries over
        // to the next.
        AppHarness app;
        c.store(app);
        app.serialController(4);
        app.popups.expectMessage("Error", kReadFailed);
        // The box reports the stored link, while the argument still supplies port 4, so start-up
        // succeeds.
        ASSERT_EQ(app.start({"4"}), 0);
        app.popups.verify();
        EXPECT_EQ(rs232Port(), 4);
    }
}

// An argument with a dash is a mistyped option: the program refuses it before
// anything is shown, connected or stored.
TEST(Startup, DashArgumentIsNoServerName)
{
    // "-5" is refused although a number follows the dash, and in the last case the valid port 3
    // does not help, because the second argument has a dash.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--hepl"}, {"-x"}, {"-5"}, {"3", "-T"}}) {
        SCOPED_TRACE(arguments.front());
        AppHarness app;
        storeNetworkChoice(app);
        EXPECT_EQ(app.start(arguments), kUsageError);
        // The three stored values must be exactly those from storeNetworkChoice(): the refusal
        // comes before start-up writes the argument's choice.
        EXPECT_EQ(app.registryText("ServerName"), "old-server");
        EXPECT_EQ(app.registryNumber("ComMode"), 0u);
        EXPECT_EQ(app.registryNumber("ComPort"), 7u);
        EXPECT_EQ(tcpConnected(), 0);
    }
}

struct TestModeCase {
    std::vector<std::string> arguments;
    bool testMode;
};

class StartupTestMode : public ::testing::TestWithParam<TestModeCase> {};

TEST_P(StartupTestMode, SecondArgumentTSelectsTheTestView)
{
    AppHarness app;
    storeNetworkChoice(app);
    app.serialController(5);
    // Every argument list in the table starts with port 5, so start-up must succeed even where the
    // second argument is not understood.
    ASSERT_EQ(app.start(GetParam().arguments), 0);
    const bool testMode = GetParam().testMode;
    EXPECT_EQ(rs232Port(), 5);
    EXPECT_EQ(startup.testMode, testMode);
    // The two views exclude each other: test mode shows the test panel and runs its timer, and
    // otherwise the live view has both.
    EXPECT_EQ(app.panelVisible(panels.test), testMode);
    EXPECT_EQ(app.panelVisible(panels.meas), !testMode);
    EXPECT_EQ(app.timerEnabled(panels.test, TEST_TIMER), testMode);
    EXPECT_EQ(app.timerEnabled(panels.meas, MEAS_TIMER), !testMode);
}

// A capital T at the start is enough, so "Test" counts and "t" does not. With a third argument the
// T no longer selects test mode.
INSTANTIATE_TEST_SUITE_P(Arguments, StartupTestMode,
                         ::testing::Values(TestModeCase{{"5", "T"}, true}, TestModeCase{{"5", "Test"}, true},
                                           TestModeCase{{"5", "t"}, false}, TestModeCase{{"5", "X"}, false},
                                           TestModeCase{{"5", "T", "x"}, false}, TestModeCase{{"5"}, false}));

struct AccessCase {
    Profile profile;
    // Without a value AdminMode is not written to the registry at all, which is a different case
    // from a wrong code.
    std::optional<unsigned long> adminMode;
    bool adminInterface;
    // Kept apart from adminInterface because one code opens the interface and at the same time
    // turns the factory read at connect off.
    bool readFactory;
};

class StartupAccessCode : public ::testing::TestWithParam<AccessCase> {};

TEST_P(StartupAccessCode, AdminModeSwitchesTheAdministratorInterface)
{
    const AccessCase &c = GetParam();
    AppHarness app;
    app.useProfile(c.profile);
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 1);
    if (c.adminMode)
        app.setRegistryNumber("AdminMode", *c.adminMode);
    app.serialController(1);
    ASSERT_EQ(app.start(), 0);

    // With the interface open the two calibration fields can be edited; without it they only
    // display their values. The calibration menu itself stays usable in both cases.
    const int expectedMode = c.adminInterface ? VAL_NORMAL : VAL_INDICATOR;
    EXPECT_EQ(app.menuDimmed(MENUBAR_FACTORY), !c.adminInterface);
    EXPECT_FALSE(app.menuDimmed(MENUBAR_CALIBRATE));
    EXPECT_EQ(app.ctrlMode(panels.cal, CAL_NumDruckOffs), expectedMode);
    EXPECT_EQ(app.ctrlMode(panels.cal, CAL_NumDruckFakt), expectedMode);
    EXPECT_EQ(startup.readFactoryAtConnect, c.readFactory);
}

// 63427 opens the interface under both profiles. 41327 opens it without the factory read under
// V1_22 but is an ordinary number under V1_15, where the read therefore stays on. A wrong code and
// a missing one act alike.
INSTANTIATE_TEST_SUITE_P(
    Codes, StartupAccessCode,
    ::testing::Values(AccessCase{Profile::V1_22, 63427, true, true}, AccessCase{Profile::V1_22, 41327, true, false},
                      AccessCase{Profile::V1_22, 12345, false, true},
                      AccessCase{Profile::V1_22, std::nullopt, false, true},
                      AccessCase{Profile::V1_15, 63427, true, true}, AccessCase{Profile::V1_15, 41327, false, true}));

TEST(Startup, AccessCodesComeFromTheSiteConfiguration)
{
    AppHarness app;
    // The file names only one of the two codes. It has to be written before start(), which
    // compares AdminMode with the codes.
    app.writeSiteConfig("[access]\nAdminCodeNoFactoryRead=41327\n");
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 1);
    app.setRegistryNumber("AdminMode", 63427);
    app.serialController(1);
    ASSERT_EQ(app.start(), 0);
    // Without AdminCode in the file, 63427 is just a number.
    EXPECT_TRUE(app.menuDimmed(MENUBAR_FACTORY));
    EXPECT_EQ(app.ctrlMode(panels.cal, CAL_NumDruckOffs), VAL_INDICATOR);
}

enum class Ending { PanelCloseBox, MeasCloseBox, FileExit };

struct EndingCase {
    Ending ending;
    bool serial;
};

class StartupEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(StartupEnding, EndsTheLoopAndClosesTheStartupLink)
{
    AppHarness app;
    if (GetParam().serial) {
        app.setRegistryNumber("ComMode", 1);
        app.setRegistryNumber("ComPort", 2);
        app.serialController(2);
        ASSERT_EQ(app.start(), 0);
        // Without this check the zeros at the end would also pass if no link had ever been opened.
        ASSERT_EQ(rs232Port(), 2);
    } else {
        storeNetworkChoice(app);
        ASSERT_EQ(app.start({app.tcpController()}), 0);
        ASSERT_EQ(tcpConnected(), 1);
    }
    switch (GetParam().ending) {
    case Ending::PanelCloseBox: app.closePanel(panels.panel); break;
    case Ending::MeasCloseBox: app.closePanel(panels.meas); break;
    case Ending::FileExit: app.chooseMenu(MENUBAR_FILE_EXIT); break;
    }
    // The windows stay until the program ends.
    EXPECT_TRUE(app.panelVisible(panels.panel));
    // The request to end was made before the loop started, so the loop has to notice one that is
    // already waiting.
    ASSERT_TRUE(app.runEventLoop());
    // Leaving the loop and closing the link are separate steps; the link is checked after this
    // call.
    app.shutDown();
    EXPECT_EQ(rs232Port(), 0);
    EXPECT_EQ(tcpConnected(), 0);
}

// Each way of ending appears once and both link kinds occur, but not every pairing of the two.
INSTANTIATE_TEST_SUITE_P(Ways, StartupEnding,
                         ::testing::Values(EndingCase{Ending::PanelCloseBox, true},
                                           EndingCase{Ending::MeasCloseBox, false},
                                           EndingCase{Ending::FileExit, true}));

// The link open at the end is closed whatever kind start-up chose.
TEST(Startup, EndClosesTheLinkOfEitherKindAfterASwitch)
{
    for (const bool startSerial : {true, false}) {
        SCOPED_TRACE(startSerial ? "serial, then TCP" : "TCP, then serial");
        AppHarness app;
        // Both controllers are set up before start(), since each pass uses one for start-up and
        // the other for the switch.
        app.serialController(2);
        const std::string server = app.tcpController();
        LinkChoice other;
        if (startSerial) {
            app.setRegistryNumber("ComMode", 1);
            app.setRegistryNumber("ComPort", 2);
            ASSERT_EQ(app.start(), 0);
            other.kind = LinkChoice::Tcp;
            other.server = server;
        } else {
            storeNetworkChoice(app);
            ASSERT_EQ(app.start({server}), 0);
            other.kind = LinkChoice::Serial;
            other.port = 2;
        }
        // The connection works on the program's own current link, so this switch replaces the link
        // that start-up opened and that shutDown() will have to close.
        Connection connection(currentLink());
        connection.close();
        ASSERT_EQ(connection.open(other), 0);
        app.shutDown();
        // With no transport left, neither kind can still be open, so one check serves both
        // directions of the switch.
        EXPECT_EQ(currentLink().transport(), nullptr);
    }
}

TEST(Startup, ProgramMainRunsTheLoopAndReturnsZero)
{
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 3);
    app.serialController(3);
    // The close box is pressed as soon as the loop runs.
    QTimer::singleShot(0, [] { QuitUserInterface(0); });
    // argv needs writable characters, which a string literal does not offer, and the string has to
    // outlive the call.
    std::string name = "tr441";
    char *argv[] = {name.data(), nullptr};
    EXPECT_EQ(programMain(1, argv), 0);
    // Nothing here calls shutDown(), so programMain() must have closed the serial link by itself.
    EXPECT_EQ(rs232Port(), 0);
}

class MeasureMenu : public ::testing::TestWithParam<bool> {};

TEST_P(MeasureMenu, ShowsTheLiveViewAndRunsItsTimerAlone)
{
    const bool testMode = GetParam();
    AppHarness app;
    storeNetworkChoice(app);
    app.serialController(5);
    ASSERT_EQ(app.start(testMode ? std::vector<std::string>{"5", "T"} : std::vector<std::string>{"5"}), 0);
    // Another view is on screen and both timers run.
    DisplayPanel(panels.cal);
    DisplayPanel(panels.logfiles);
    // With both timers on, the menu has to switch one off as well as keep the right one running.
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 1);

    app.chooseMenu(MENUBAR_MEAS);

    // The factory view was not opened above; it is checked so that the menu does not bring it up.
    for (int view : {panels.cal, panels.factory, panels.logfiles})
        EXPECT_FALSE(app.panelVisible(view));
    EXPECT_EQ(app.panelVisible(panels.test), testMode);
    EXPECT_EQ(app.panelVisible(panels.meas), !testMode);
    EXPECT_EQ(app.timerEnabled(panels.test, TEST_TIMER), testMode);
    EXPECT_EQ(app.timerEnabled(panels.meas, MEAS_TIMER), !testMode);
}

INSTANTIATE_TEST_SUITE_P(Modes, MeasureMenu, ::testing::Bool());

TEST(Startup, SetAdminDimOnlyEnables)
{
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 1);
    app.serialController(1);
    ASSERT_EQ(app.start(), 0);
    // Start-up leaves this menu enabled, so it is dimmed by hand to give SetAdminDim() something
    // to undo.
    SetMenuBarAttribute(panels.menuBar, MENUBAR_CALIBRATE, ATTR_DIMMED, 1);
    // Called twice on purpose: if it toggled, the second call would dim the menus again. No
    // AdminMode is stored, so the factory menu starts out dimmed.
    SetAdminDim();
    SetAdminDim();
    EXPECT_FALSE(app.menuDimmed(MENUBAR_FACTORY));
    EXPECT_FALSE(app.menuDimmed(MENUBAR_CALIBRATE));
    EXPECT_EQ(app.ctrlMode(panels.cal, CAL_NumDruckFakt), VAL_NORMAL);
}
