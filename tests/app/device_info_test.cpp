// What the program reads back from the controller at connection, File > Info,
// File > Password, and the main panel's timer: keep-alive, lost links and the
// controller's serial text.

#include "app/current_link.h"
#include "app/device_info.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "online_program.h"
#include "support/sim_faults.h"
#include "platform/clock.h"
#include "link/serial_transport.h"
#include "platform/tcp.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {
// The tests connect the program to the simulated controller, over a serial line or TCP, and then
// compare the requests the simulator logged with what the user sees: text boxes, LEDs, window
// title, menus and popups. Popups are queued in app.popups before the action that raises them, and
// verify() checks them after it. Where a test needs a fixed number of timer callbacks it runs them
// with tick(), and silence on the link is faked by moving the last talk time into the past. The
// TCP tests ask RunTestInOwnNetwork() first and stop when it returns false.
constexpr int kReadFactory = 0x0600;
constexpr int kReadMac = 0x010F;
constexpr int kReadSettings = 0x0101;
constexpr int kReadIdentity = 0x0001;
const std::vector<std::string> kVersionLines{"TR441 SVV1.22 HVHW2.0 BVBL1.3", "(c) QW 2026"};
const std::string kClosedNote =
    "The controller closed the connection: another program may be using it. Connect again in Communication settings.";
const char *const kExitQuestion = "Communication error - EXIT program?";

// Takes the list by value, so kVersionLines stays as it is and calls can be nested. The line goes
// to the end, where the read back adds its text; the controller's serial text appears at the top
// instead.
std::vector<std::string> withLine(std::vector<std::string> lines, const std::string &line)
{
    lines.push_back(line);
    return lines;
}

bool ledOn(int led) { return ctrlInt(panels.test, led) != 0; }

// Waits (bounded) until the serial port holds count bytes.
void waitForSerialBytes(int count)
{
    // At most 200 rounds of 10 ms, about 2 s. The simulator's bytes arrive at their own pace, and
    // a tick before they are all there would read only a part of the text.
    for (int i = 0; i < 200 && serialPortOf(currentLink())->GetInQLen() < count; ++i)
        Delay(0.01);
    // A failing ASSERT leaves only this helper: the failure is recorded, but the calling test goes
    // on.
    ASSERT_GE(serialPortOf(currentLink())->GetInQLen(), count);
}

// The controller answers command with an error: the exchange fails at once.
SimFaults refusing(int command)
{
    SimFaults faults;
    faults.errorReplyCmd = command;
    faults.errorCode = 1;
    return faults;
}

void tickMainTimer(AppHarness &app) { EXPECT_EQ(app.tick(panels.panel, PANEL_TIMER), 1); }

// The password of today for the offset 2718 of the service configuration.
std::string todaysPassword()
{
    int month = 0, day = 0, year = 0;
    GetSystemDate(&month, &day, &year);
    char text[16];
    // For day 5, month 3 and a year ending in 26 this is 50000 + 300 + 26 - 2718 = 47608, as text
    // "b9f8". Even the first of January stays above the offset (10100 - 2718), so the unsigned
    // value cannot wrap.
    std::snprintf(text, sizeof text, "%x", unsigned(day * 10000 + month * 100 + year % 100 - 2718));
    return text;
}
}

// ---- ReadInfo

TEST(ReadInfo, TestModeWithEmptyErrorList)
{
    AppHarness app;
    OnlineStart how;
    how.testMode = true;
    startOnSerial(app, how);

    const std::vector<std::string> expected = withLine(kVersionLines, "Factory settings read");
    EXPECT_EQ(textBoxLines(panels.test, TEST_TEXTBOX), expected);
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), expected);
    for (int led : {TEST_errorAll, TEST_errorEep, TEST_errorFlash, TEST_errorLog})
        EXPECT_FALSE(ledOn(led)) << led;
    // One view polls after the connection: in test mode the test view, otherwise the live view, as
    // AccessCodeDecidesTheFactoryRead expects.
    EXPECT_TRUE(app.timerEnabled(panels.test, TEST_TIMER));
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

TEST(ReadInfo, ErrorCodesLightTheirLeds)
{
    AppHarness app;
    OnlineStart how;
    how.testMode = true;
    // The list holds signed numbers, so codes with the top bit set need the cast. The text box
    // shows the same bits as eight hexadecimal digits, leading zeros included: 0x00120003.
    how.controller.errors = {int32_t(0xFF8B0001), int32_t(0xFF860A02), 0x00120003};
    startOnSerial(app, how);

    const std::vector<std::string> lines = textBoxLines(panels.test, TEST_TEXTBOX);
    const std::vector<std::string> errors(lines.end() - 3, lines.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"Err0: 0xFF8B0001", "Err1: 0xFF860A02", "Err2: 0x00120003"}));
    EXPECT_TRUE(ledOn(TEST_errorFlash));
    EXPECT_TRUE(ledOn(TEST_errorEep));
    EXPECT_TRUE(ledOn(TEST_errorAll));
    EXPECT_FALSE(ledOn(TEST_errorLog));
    // The error list is for the test view only.
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), withLine(kVersionLines, "Factory settings read"));
}

TEST(ReadInfo, ErrorListLongerThanItsRoomFails)
{
    AppHarness app;
    OnlineStart how;
    how.testMode = true;
    how.controller.errors = std::vector<int32_t>(41, int32_t(0xFF8C0001));
    // The list is read while the program starts, so the message has to be expected before
    // startOnSerial().
    app.popups.expectMessage("Error", "Read errorList failed");
    startOnSerial(app, how);
    app.popups.verify();
    // A list that is too long counts as not read: its codes light neither of these LEDs, and the
    // test view does not begin to poll.
    EXPECT_FALSE(ledOn(TEST_errorLog));
    EXPECT_FALSE(ledOn(TEST_errorAll));
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
}

TEST(ReadInfo, AccessCodeDecidesTheFactoryRead)
{
    struct Case {
        std::optional<unsigned long> adminMode;
        bool factoryRead;
    };
    // Only kAdminCodeNoFactoryRead holds the factory read back. A start with no access code at all
    // reads the record just as the full code does, and the line in the text box follows the
    // request.
    for (const Case &c : {Case{kAdminCodeNoFactoryRead, false}, Case{kAdminCode, true}, Case{std::nullopt, true}}) {
        SCOPED_TRACE(c.adminMode ? std::to_string(*c.adminMode) : "no access code");
        AppHarness app;
        OnlineStart how;
        how.adminMode = c.adminMode;
        const Simulator &sim = startOnSerial(app, how);
        EXPECT_EQ(requestsOf(sim, kReadFactory), c.factoryRead ? 1 : 0);
        EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX),
                  c.factoryRead ? withLine(kVersionLines, "Factory settings read") : kVersionLines);
        EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    }
}

TEST(ReadInfo, Profile115ReadsTheFactoryRecordBeforeTheVersion)
{
    AppHarness app;
    app.useProfile(Profile::V1_15);
    OnlineStart how;
    how.adminMode = kAdminCodeNoFactoryRead;  // means nothing to profile 1.15
    Simulator &sim = startOnSerial(app, how);
    const std::vector<int> commands = requestedCommands(sim);
    const auto settings = std::find(commands.begin(), commands.end(), kReadSettings);
    // Both searches begin at the settings request, so an identity request made earlier, while
    // connecting, does not count as the version read.
    const auto factory = std::find(settings, commands.end(), kReadFactory);
    const auto version = std::find(settings, commands.end(), kReadIdentity);
    // Has to stand before the next check: if the settings request were missing, settings + 1 would
    // point past the end of the list.
    ASSERT_NE(settings, commands.end());
    EXPECT_EQ(factory, settings + 1);
    EXPECT_LT(factory, version);
    // find() returns end() for a missing request, and the comparison above would hold for that
    // too; this line makes sure that the version was really asked for.
    EXPECT_NE(version, commands.end());
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), kVersionLines);
}

TEST(ReadInfo, SettingsOfTheWrongSizeLeaveTheLiveViewOff)
{
    AppHarness app;
    app.writeSiteConfig(kServiceSiteConfig);
    // Mode 1 with port 2 is the stored serial link that the start opens. It is set up by hand here
    // because the wrong reply must be in place before the program connects and reads the settings.
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 2);
    app.serialController(2).setReplyOverride(kReadSettings, std::vector<uint8_t>(100, 0));
    app.popups.expectMessage("Error", "Settings size dont match device");
    ASSERT_EQ(app.start(), 0);
    app.popups.verify();
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_TRUE(textBoxLines(panels.panel, PANEL_TEXTBOX).empty());
    // The link stays open: Measure starts the live view by hand.
    app.chooseMenu(MENUBAR_MEAS);
    // The refused settings keep the live view from starting by itself, but not from being started.
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

TEST(ReadInfo, EachFailureIsReportedOnceAndEndsTheReadBack)
{
    struct Case {
        int failing;
        const char *report;  // nullptr: nothing beyond the exit question
        int result;
        std::vector<std::string> lines;
    };
    // A failed settings or version read ends ReadInfo() with its own result and no lines. A failed
    // factory read still gives 0, and the version lines read before it stay.
    const Case cases[] = {
        {kReadSettings, "Read settings failed", 1, {}},
        {0x0003, "Read version failed", 2, {}},
        {kReadFactory, nullptr, 0, kVersionLines},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        AppHarness app;
        Simulator &sim = startOnSerial(app);
        // The faults come after a good connection, so only the ReadInfo() called below meets them.
        sim.setFaults(refusing(c.failing));
        // The exit question comes first and is answered with No; the report of the failed step
        // follows it.
        app.popups.expectConfirm("Error", kExitQuestion, false);
        if (c.report)
            app.popups.expectMessage("Error", c.report);
        EXPECT_EQ(ReadInfo(), c.result);
        app.popups.verify();
        // The connection had already filled this box. For the first two cases it must now be
        // empty, so the lines of an earlier read back may not survive a new one that fails.
        EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), c.lines);
    }
}

// ---- File > Info and File > Password

TEST(VersionInfo, ShowsTheProgramsOwnVersion)
{
    for (const auto &[profile, text] : {std::pair{Profile::V1_22, "PC-Program TR441 V1.22\n"},
                                        std::pair{Profile::V1_15, "PC-Program TRM440 V1.15\n"}}) {
        AppHarness app;
        app.useProfile(profile);
        startOnSerial(app);
        app.popups.expectMessage("Version info", text);
        app.chooseMenu(MENUBAR_FILE_INFO);
        app.popups.verify();
    }
}

TEST(AdminPassword, TodaysCodeSwitchesTheAdministratorInterfaceOn)
{
    AppHarness app;
    OnlineStart how;
    how.adminMode = std::nullopt;
    startOnSerial(app, how);
    ASSERT_TRUE(app.menuDimmed(MENUBAR_FACTORY));

    PopupRequest asked{};
    bool timersSuspended = false;
    // A handler of the test's own replaces the queued expectations, because the state of the
    // timers has to be looked at while the prompt is open; after the prompt they run again. The
    // old handler is put back right after the menu call, so that app.popups answers later boxes.
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &request) {
        asked = request;
        timersSuspended = TimerCallbacksSuspended();
        return PopupAnswer{1, todaysPassword()};
    });
    app.chooseMenu(MENUBAR_FILE_PASSWORD);
    SetPopupHandler(script);

    EXPECT_EQ(asked.kind, PopupKind::Prompt);
    EXPECT_EQ(asked.title, "Admin options");
    EXPECT_EQ(asked.text, "Password");
    EXPECT_TRUE(asked.masked);
    EXPECT_EQ(asked.maxLength, 10);
    EXPECT_TRUE(timersSuspended);
    EXPECT_FALSE(TimerCallbacksSuspended());
    EXPECT_FALSE(app.menuDimmed(MENUBAR_FACTORY));
    EXPECT_FALSE(app.menuDimmed(MENUBAR_CALIBRATE));
    EXPECT_EQ(app.ctrlMode(panels.cal, CAL_NumDruckOffs), VAL_NORMAL);
}

TEST(AdminPassword, OnlyTodaysCodeIsAccepted)
{
    struct Case {
        const char *what;
        bool promptAccepted;
        std::string answer;
        bool withOffset;
        bool granted;
    };
    // "%x" writes small letters, so capitals show that the case does not matter. The "xyz" behind
    // them shows that reading stops at the first character that is no hexadecimal digit.
    std::string upper = todaysPassword();
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"upper case, text after the digits", true, upper + "xyz", true, true},
        {"wrong", true, "1234", true, false},
        {"cancelled", false, todaysPassword(), true, false},
        {"empty", true, "", true, false},
        {"no offset configured", true, todaysPassword(), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppHarness app;
        OnlineStart how;
        how.adminMode = std::nullopt;
        // This configuration has a factory section but no password offset. Without one there is no
        // valid code, and even today's is refused.
        if (!c.withOffset)
            how.siteConfig = "[factory]\nUnlockSalt=QW44\n";
        startOnSerial(app, how);
        app.popups.expect(PopupKind::Prompt, "Admin options", "Password", c.promptAccepted, c.answer);
        if (!c.granted)
            app.popups.expectMessage("Error", "Password invalid!");
        app.chooseMenu(MENUBAR_FILE_PASSWORD);
        app.popups.verify();
        EXPECT_EQ(app.menuDimmed(MENUBAR_FACTORY), !c.granted);
        // The callbacks have to run again after each outcome, the cancelled and the refused prompt
        // included; otherwise live view and keep-alive would stand still.
        EXPECT_FALSE(TimerCallbacksSuspended());
    }
}

// ---- the serial text reader

TEST(SerialText, LineEndsAtCarriageReturnAndTheRestWaits)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    // Removes the lines of the read back, so that the comparisons below see serial text only.
    ResetTextBox(panels.panel, PANEL_TEXTBOX, "");
    // The carriage return ends "XY", and the line feed after it adds no empty line. "Z" has no end
    // yet and is kept until "W" and the next carriage return make it "ZW", which then goes above
    // the older line.
    sim.sendSerialText("XY\r\nZ");
    waitForSerialBytes(5);
    tickMainTimer(app);
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), std::vector<std::string>{"XY"});

    sim.sendSerialText("W\r\n");
    waitForSerialBytes(3);
    tickMainTimer(app);
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), (std::vector<std::string>{"ZW", "XY"}));
}

// The flush before a request drops what waits on the line; its text lines still
// reach "Messages" (an unfinished one waits for its end), its stale reply bytes do not.
TEST(SerialText, LinesTheFlushBeforeARequestDropsAreShown)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    ResetTextBox(panels.panel, PANEL_TEXTBOX, "");
    // The length must be given, since the text holds zero bytes and would be cut at the first: 4
    // bytes for AB with its end, 5 binary bytes, 2 for a line end, 4 for CD and 1 for E make 16.
    sim.sendSerialText(std::string("AB\r\n\x02\x00\x10\x01\x00\r\nCD\r\nE", 16));
    waitForSerialBytes(16);
    char mac[kMacTextSize];
    // Any request would do here; what matters is the flush before it, which takes all 16 bytes off
    // the line before the main timer can read them.
    EXPECT_EQ(Dive_GetMAC(mac, sizeof mac), 0);
    tickMainTimer(app);
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), (std::vector<std::string>{"CD", "AB"}));
    sim.sendSerialText("F\r\n");
    waitForSerialBytes(3);
    tickMainTimer(app);
    // The "E" came through the flush and the "F" through the reader, yet they form one line: both
    // ways must share the same unfinished text.
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), (std::vector<std::string>{"EF", "CD", "AB"}));
}

// The controller's own lines at 38400 baud while the live view polls: its lines
// reach "Messages", whether the reader or a flush took them off the line, and
// nothing of the replies does.
TEST(SerialText, TraceLinesWhileTheLiveViewPolls)
{
    AppHarness app;
    OnlineStart how;
    how.controller.serialBaud = 38400;
    how.controller.traceLineInterval = 0.05;
    startOnSerial(app, how);
    ResetTextBox(panels.panel, PANEL_TEXTBOX, "");
    // The main timer runs only after every fourth poll, five times in all, so that the flushes of
    // the polls in between also meet waiting text.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(app.tick(panels.meas, MEAS_TIMER), 1);
        if (i % 4 == 3)
            tickMainTimer(app);
    }
    // Gives the last lines time to arrive before the final read.
    Delay(0.2);
    tickMainTimer(app);
    const std::vector<std::string> lines = textBoxLines(panels.panel, PANEL_TEXTBOX);
    // The start has 7 characters and the end 5, so more than 12 means that at least one character
    // of the number stands between them.
    const auto whole = [](const std::string &line) {
        return line.rfind("TRM: p=", 0) == 0 && line.size() > 12 && line.substr(line.size() - 5) == " mbar";
    };
    // A lower limit only: how many lines arrive depends on how long the polls take.
    EXPECT_GE(std::count_if(lines.begin(), lines.end(), whole), 4);
    // Holds for cut lines as well: a reply byte that slipped into the text would nearly always lie
    // outside these characters.
    for (const std::string &line : lines)
        EXPECT_EQ(line.find_first_not_of("TRM: p=0123456789.mbar"), std::string::npos) << line;
}

// Serial text is bytes: 0xFC is the u umlaut, not a broken character.
TEST(SerialText, BytesAboveAsciiShowAsTheirLatin1Characters)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    ResetTextBox(panels.panel, PANEL_TEXTBOX, "");
    // The literal is split because a hexadecimal escape takes in all the hex digits that follow:
    // without the gap the "f" would belong to \xFC.
    sim.sendSerialText("Pr\xFC" "fung 5\xB0\r\n");
    // The eleventh byte is the carriage return, which is enough to end the line.
    waitForSerialBytes(11);
    tickMainTimer(app);
    // The box gives its text back as UTF-8, where 0xFC becomes C3 BC and 0xB0 becomes C2 B0.
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), std::vector<std::string>{"Pr\xC3\xBC" "fung 5\xC2\xB0"});
}

// A line waits for its end; one longer than a line of the box goes on in the next.
TEST(SerialText, LongLineIsShownWholeInLinesOf81Characters)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    ResetTextBox(panels.panel, PANEL_TEXTBOX, "");
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += char('A' + i % 26);
    sim.sendSerialText(text);
    waitForSerialBytes(200);
    tickMainTimer(app);
    EXPECT_TRUE(textBoxLines(panels.panel, PANEL_TEXTBOX).empty()) << "the start of a line still coming";

    sim.sendSerialText("\r\n");
    waitForSerialBytes(2);
    tickMainTimer(app);
    // 200 characters give pieces of 81, 81 and 38, starting at 0, 81 and 162. The newest piece
    // stands at the top, so the line reads from the bottom up.
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX),
              (std::vector<std::string>{text.substr(162), text.substr(81, 81), text.substr(0, 81)}));
}

// ---- keep-alive and lost links

TEST(KeepAlive, OneRequestPerIdlePeriodOverTcp)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();

    sim.clearRequests();
    // 5 s must not trigger a request and 10.5 s must, so the idle limit lies between the two.
    currentLink().setLastTalkTime(Timer() - 5);
    tickMainTimer(app);
    EXPECT_EQ(requestsOf(sim, kReadMac), 0) << "5 s of silence";

    currentLink().setLastTalkTime(Timer() - 10.5);
    // The first tick sends the request, and its answer renews the last talk time; the other two
    // ticks therefore find the link busy.
    for (int i = 0; i < 3; ++i)
        tickMainTimer(app);
    EXPECT_EQ(requestedCommands(sim), std::vector<int>{kReadMac}) << "one per idle period";

    // A poll of the live view is an exchange like any other.
    sim.clearRequests();
    currentLink().setLastTalkTime(Timer() - 10.5);
    float pressure = 0;
    // This exchange renews the last talk time just before the tick, so the keep-alive is no longer
    // due.
    ASSERT_EQ(Dive_ReadPressure(pressure), 0);
    tickMainTimer(app);
    EXPECT_EQ(requestsOf(sim, kReadMac), 0);
}

// The controller answers, only not with a MAC address: it is alive.
TEST(KeepAlive, AnswerOfAnotherLengthIsNoLoss)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();
    sim.setReplyOverride(kReadMac, {0x02, 0x54, 0x52});
    sim.clearRequests();
    for (int i = 0; i < 3; ++i) {
        // Has to be set again in each round, since the short reply also counts as talk. Three idle
        // periods give three requests.
        currentLink().setLastTalkTime(Timer() - 10.5);
        tickMainTimer(app);
    }
    EXPECT_EQ(requestsOf(sim, kReadMac), 3);
    EXPECT_TRUE(app.popups.shown().empty());
    EXPECT_EQ(tcpConnected(), 1);
    EXPECT_EQ(app.title(), "PC-Control TR441");
}

TEST(KeepAlive, NoneOverTheSerialLine)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    sim.clearRequests();
    // Far beyond the limit that triggers a request over TCP.
    currentLink().setLastTalkTime(Timer() - 60);
    tickMainTimer(app);
    EXPECT_EQ(sim.requestCount(), 0);
}

// A controller that closes the connection itself may be serving another program:
// the program, idle in its event loop in a view that polls nothing, says so and
// does not connect again by itself while its main timer ticks.
TEST(LinkRecovery, ServerClosedIsNotConnectedAgain)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();
    app.chooseMenu(MENUBAR_EINST);
    ASSERT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
    // Compared again after the event loop has run: a higher number would mean that the program had
    // connected by itself.
    const int connections = sim.tcpConnectionCount();

    app.popups.expectMessage("TCP Client", "Server has closed connection!");
    sim.closeTcpConnection();
    ASSERT_TRUE(app.runEventLoopUntil([&] { return app.popups.done(); }, 10));
    // A few ticks of the main timer.
    app.runEventLoopFor(3);
    EXPECT_EQ(app.popups.shown().size(), 1u);
    EXPECT_EQ(tcpConnected(), 0);
    EXPECT_EQ(sim.tcpConnectionCount(), connections);
    EXPECT_EQ(app.title(), "PC-Control TR441");
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX),
              withLine(withLine(kVersionLines, "Factory settings read"), kClosedNote));
}

// The keep-alive finds the controller silent: the exit question, and No waits for
// it; once it answers the link is open again and read back.
TEST(LinkRecovery, FailedKeepAliveAsksThenWaits)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();
    sim.setFaults(silence());
    // Makes the keep-alive due at the next tick; the silent controller then lets it fail.
    currentLink().setLastTalkTime(Timer() - 11);

    app.popups.expectConfirm("Error", kExitQuestion, false);
    tickMainTimer(app);
    app.popups.verify();
    EXPECT_EQ(tcpConnected(), 0);
    EXPECT_EQ(app.title(), "PC-Control TR441 - waiting for the controller");

    sim.setFaults(SimFaults{});
    // Emptied so that the lines compared below can only come from the read back after the new
    // connection.
    ResetTextBox(panels.panel, PANEL_TEXTBOX, "");
    ASSERT_TRUE(app.waitForLink());
    EXPECT_EQ(tcpConnected(), 1);
    EXPECT_EQ(app.title(), "PC-Control TR441");
    EXPECT_EQ(textBoxLines(panels.panel, PANEL_TEXTBOX), withLine(kVersionLines, "Factory settings read"));
    EXPECT_TRUE(app.popups.done());
}

TEST(LinkRecovery, AnotherConnectionEndsTheWait)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();
    sim.setFaults(silence());
    currentLink().setLastTalkTime(Timer() - 11);
    app.popups.expectConfirm("Error", kExitQuestion, false);
    tickMainTimer(app);
    app.popups.verify();
    ASSERT_EQ(tcpConnected(), 0);

    // The user connects through the communication settings meanwhile.
    sim.setFaults(SimFaults{});
    app.chooseMenu(MENUBAR_COM);
    SetCtrlVal(panels.comset, COMSET_comMode, 0);
    app.commit(panels.comset, COMSET_comOK);
    ASSERT_EQ(tcpConnected(), 1);
    EXPECT_EQ(app.title(), "PC-Control TR441");
    // Counted after the user's own connection. If the earlier wait were still active, one of the
    // three ticks, half a second apart, would open another.
    const int connections = sim.tcpConnectionCount();
    for (int i = 0; i < 3; ++i) {
        Delay(0.5);
        tickMainTimer(app);
    }
    EXPECT_EQ(sim.tcpConnectionCount(), connections);
    EXPECT_EQ(tcpConnected(), 1);
}
