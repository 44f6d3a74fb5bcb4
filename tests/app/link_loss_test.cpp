// Losing the link and getting it back, in each view: the controller's server is
// stopped and started again (TCP, in a network of the test's own), or its
// pseudo-terminal's by-id style name goes and comes back (serial); the boxes the
// user sees are checked as text, in order.

#include "app/panels.h"
#include "app/uir.h"
#include "firmware/hex_image.h"
#include "firmware/hex_records.h"
#include "link/link.h"
#include "online_program.h"
#include "platform/runtime.h"
#include "support/sim_faults.h"
#include "ui/ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr int kReadSettings = 0x0101;
constexpr int kReadFactory = 0x0600;
const std::string kLostQuestion = "The connection to the controller was lost.\nReconnect as soon as it answers again?";
const std::string kExitQuestion = "Communication error - EXIT program?";
const std::string kClosedText = "Server has closed connection!";
const std::string kTitle = "PC-Control TR441";
const std::string kWaitingTitle = "PC-Control TR441 - waiting for the controller";
// Ticks of the main timer between two connection attempts, and one more.
constexpr int kTicksToReconnect = 6;

std::vector<std::string> stateLines()
{
    int count = 0;
    GetNumTextBoxLines(panels.update, UPDATE_state, &count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(panels.update, UPDATE_state, i, line);
        lines.push_back(line);
    }
    return lines;
}

void tickMain(AppHarness &app, int count = 1)
{
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(app.tick(panels.panel, PANEL_TIMER), 1);
}

// Ticks the main timer until the link is up again, at most one attempt period.
bool reconnected(AppHarness &app)
{
    for (int i = 0; i < kTicksToReconnect && tcpConnected() != 1; ++i)
        tickMain(app);
    return tcpConnected() == 1;
}

std::string serverOnTcp(AppHarness &app, bool testMode)
{
    OnlineStart how;
    if (!testMode)
        return startOnTcp(app, how);
    app.writeSiteConfig(how.siteConfig);
    app.setRegistryNumber("AdminMode", *how.adminMode);
    const std::string server = app.tcpController();
    EXPECT_EQ(app.start({server, "T"}), 0);
    return server;
}

// The controller goes away: its server stops, and the connection with it.
void stopController(Simulator &sim) { sim.stop(); }

void restartController(Simulator &sim) { ASSERT_TRUE(sim.start()) << sim.error(); }

const std::vector<std::string> kClosedThenAsked{"TCP Client|" + kClosedText, "Warning|" + kLostQuestion};

struct ViewCase {
    const char *name;
    bool testMode;
    int menu;  // the menu entry that shows the view (0: the polling view shown at start)
};

const ViewCase kViews[] = {
    {"liveView", false, 0},
    {"settingsEditor", false, MENUBAR_EINST},
    {"factoryPanel", false, MENUBAR_FACTORY},
    {"testPanel", true, 0},
};

class LinkLossInView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(LinkLossInView, AsksOnceAfterTheNoteAndGoesOnWhenTheControllerIsBack)
{
    if (!RunTestInOwnNetwork())
        return;
    const ViewCase &c = GetParam();
    AppHarness app;
    serverOnTcp(app, c.testMode);
    Simulator &sim = app.controller();
    if (c.menu != 0)
        app.chooseMenu(c.menu);
    const int pollPanel = c.menu != 0 ? 0 : c.testMode ? panels.test : panels.meas;
    const int pollTimer = c.testMode ? int(TEST_TIMER) : int(MEAS_TIMER);
    if (pollPanel != 0)
        ASSERT_TRUE(app.timerEnabled(pollPanel, pollTimer));
    // The test panel polls while its continuous test is on.
    if (c.testMode)
        SetCtrlVal(panels.test, TEST_ButtonDauertest, 1);

    app.popups.expectMessage("TCP Client", kClosedText).expectConfirm("Warning", kLostQuestion, true);
    stopController(sim);
    // The view polls on: its failed polls show nothing of their own.
    if (pollPanel != 0)
        app.tick(pollPanel, pollTimer, 10);
    tickMain(app);
    app.popups.verify();
    EXPECT_EQ(app.popups.shown(), kClosedThenAsked);
    EXPECT_EQ(app.title(), kWaitingTitle);

    // While it waits, nothing more is asked: no exit question, whatever fails.
    if (pollPanel != 0)
        app.tick(pollPanel, pollTimer, 10);
    tickMain(app, 2 * kTicksToReconnect);
    EXPECT_EQ(app.popups.shown(), kClosedThenAsked);

    restartController(sim);
    sim.clearRequests();
    ASSERT_TRUE(reconnected(app));
    EXPECT_EQ(app.title(), kTitle);
    EXPECT_EQ(requestsOf(sim, kReadSettings), 1) << "the read-back after the reconnect";
    EXPECT_EQ(app.popups.shown(), kClosedThenAsked);
    EXPECT_FALSE(QuitRequested());
    if (pollPanel != 0) {
        EXPECT_TRUE(app.timerEnabled(pollPanel, pollTimer)) << "the view polls again";
        sim.clearRequests();
        app.tick(pollPanel, pollTimer, 10);
        EXPECT_GT(sim.requestCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, LinkLossInView, ::testing::ValuesIn(kViews),
                         [](const auto &info) { return std::string(info.param.name); });

// A USB adapter is pulled out and plugged in again: its by-id name vanishes and
// comes back, leading to another tty. The program asks once and opens the same
// name again; in each view, the first exchange that goes unanswered finds it out.
TEST(LinkLoss, SerialAdapterIsOpenedAgainByItsStableName)
{
    struct Case {
        const char *name;
        bool testMode;
        int menu;  // the view chosen after the start (0: the polling view of the start)
    };
    for (const Case &c : {Case{"liveView", false, 0}, Case{"settingsEditor", false, MENUBAR_EINST},
                          Case{"testPanel", true, 0}}) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("serial/by-id")));
        const std::string byId =
            dir.filePath(QStringLiteral("serial/by-id/usb-QW_TRM440_0001-if00-port0")).toStdString();
        OnlineStart how;
        app.writeSiteConfig(how.siteConfig);
        app.setRegistryNumber("AdminMode", *how.adminMode);
        Simulator &first = app.serialController(5);
        std::filesystem::create_symlink(first.serialDevice(), byId);
        app.env.mapPort(5, byId);
        ASSERT_EQ(app.start(c.testMode ? std::vector<std::string>{"5", "T"} : std::vector<std::string>{"5"}), 0);
        ASSERT_EQ(rs232Port(), 5);
        if (c.menu != 0)
            app.chooseMenu(c.menu);
        if (c.testMode)
            SetCtrlVal(panels.test, TEST_ButtonDauertest, 1);
        // The adapter comes back as another tty.
        Simulator &second = app.serialController(6);
        ASSERT_NE(second.serialDevice(), first.serialDevice());

        first.stop();
        std::filesystem::remove(byId);
        if (c.menu == MENUBAR_EINST)
            app.commit(panels.panel, PANEL_Lesen);
        else if (c.testMode)
            app.tick(panels.test, TEST_TIMER, 1);
        else
            app.tick(panels.meas, MEAS_TIMER, 5);
        EXPECT_TRUE(app.popups.shown().empty()) << "nothing before the question";
        app.popups.expectConfirm("Warning", kLostQuestion, true);
        tickMain(app);
        app.popups.verify();
        EXPECT_EQ(app.title(), kWaitingTitle);
        tickMain(app, 2 * kTicksToReconnect);
        EXPECT_EQ(rs232Port(), 0);

        std::filesystem::create_symlink(second.serialDevice(), byId);
        for (int i = 0; i < kTicksToReconnect && rs232Port() != 5; ++i)
            tickMain(app);
        EXPECT_EQ(rs232Port(), 5);
        EXPECT_EQ(app.title(), kTitle);
        EXPECT_EQ(requestsOf(second, kReadSettings), 1);
        if (c.menu == 0) {
            const int panel = c.testMode ? panels.test : panels.meas;
            EXPECT_TRUE(app.timerEnabled(panel, c.testMode ? int(TEST_TIMER) : int(MEAS_TIMER)));
        }
        if (c.testMode) {
            second.clearRequests();
            app.tick(panels.test, TEST_TIMER, 2);
            EXPECT_GT(second.requestCount(), 0) << "the continuous test goes on";
        }
        EXPECT_EQ(app.popups.shown(), std::vector<std::string>{"Warning|" + kLostQuestion});
        EXPECT_FALSE(QuitRequested());
    }
}

// The controller's connection drops in the middle of a log download: the partial
// file is kept and reported, then the one question; the next download works.
TEST(LinkLoss, DownloadCutOffKeepsItsReportedPartialFileAndTheNextOneWorks)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();
    QTemporaryDir dir;
    app.chooseMenu(MENUBAR_LOGFILES);
    SetActiveTableCell(panels.logfiles, LOGFILES_TABLE, MakePoint(1, 2));
    const std::string cut = dir.filePath(QStringLiteral("cut.trl")).toStdString();
    // Every reply so far went over this one connection; it drops after three more.
    SimFaults faults;
    faults.closeTcpAfter = sim.requestCount() + 3;
    sim.setFaults(faults);
    // Whether the connection's end is noticed during the download or at the next
    // tick depends on when it arrives: either way, both notes come before the question.
    std::vector<std::string> shown;
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &request) {
        shown.push_back(request.title + "|" + request.text);
        PopupAnswer answer;
        answer.result = 1;
        if (request.kind == PopupKind::FileSelect)
            answer.response = cut;
        return answer;
    });
    app.commit(panels.logfiles, LOGFILES_Lesen);
    sim.setFaults(SimFaults{});
    tickMain(app);
    SetPopupHandler(script);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Save log file|*.trl");
    const std::string incomplete = "Error|Log file incomplete!\nThe download stopped at sample ";
    const std::string &report = shown[1].rfind(incomplete, 0) == 0 ? shown[1] : shown[2];
    EXPECT_EQ(report.rfind(incomplete, 0), 0u) << report;
    EXPECT_NE(report.find("(no answer from the controller)"), std::string::npos) << report;
    EXPECT_NE(report.find(" samples are in " + cut), std::string::npos) << report;
    EXPECT_EQ(shown[1] == report ? shown[2] : shown[1], "TCP Client|" + kClosedText);
    EXPECT_EQ(shown[3], "Warning|" + kLostQuestion);
    QFile partial(QString::fromStdString(cut));
    ASSERT_TRUE(partial.open(QIODevice::ReadOnly));
    EXPECT_GT(partial.readAll().count('\n'), 5) << "the header and the samples before the cut";

    ASSERT_TRUE(reconnected(app));

    const std::string whole = dir.filePath(QStringLiteral("whole.trl")).toStdString();
    app.chooseMenu(MENUBAR_LOGFILES);
    SetActiveTableCell(panels.logfiles, LOGFILES_TABLE, MakePoint(1, 2));
    app.popups.expect(PopupKind::FileSelect, "Save log file", "*.trl", 1, whole);
    app.commit(panels.logfiles, LOGFILES_Lesen);
    app.popups.verify();
    QFile complete(QString::fromStdString(whole));
    ASSERT_TRUE(complete.open(QIODevice::ReadOnly));
    EXPECT_EQ(complete.readAll().count('\n'), 5 + 700);
}

// The connection drops while the firmware is written: the write fails, the
// controller stays in its boot loader, and the next Write finishes the update.
TEST(LinkLoss, FirmwareWriteCutOffStaysInTheBootLoaderAndTheNextWriteFinishes)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    OnlineStart how;
    how.controller.restartSeconds = 0.3;
    startOnTcp(app, how);
    Simulator &sim = app.controller();
    QTemporaryDir dir;
    const std::vector<uint8_t> data = hexrec::pattern(4096, 3);
    std::string text = hexrec::ihexLinear(0x0802);
    for (size_t at = 0; at < data.size(); at += 32)
        text += hexrec::ihex(0, uint16_t(at), std::vector<uint8_t>(data.begin() + long(at), data.begin() + long(at + 32)));
    text += hexrec::kIhexEnd;
    const QString path = dir.filePath(QStringLiteral("fw.hex"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    file.close();

    app.chooseMenu(MENUBAR_FILE_UPDATE);
    app.popups.expect(PopupKind::FileSelect, "Firmware file", "*.hex", 1, path.toStdString());
    app.commit(panels.update, UPDATE_select);
    // The connection after the switch answers the boot request, the erase and three blocks.
    SimFaults faults;
    faults.closeTcpAfter = 5;
    sim.setFaults(faults);
    app.popups.expectMessage("TCP Client", kClosedText);
    app.commit(panels.update, UPDATE_write);
    app.popups.verify();
    EXPECT_EQ(stateLines().back(), "Firmware write failed! ");
    EXPECT_TRUE(sim.inBootLoader());

    sim.setFaults(SimFaults{});
    app.popups.expectConfirm("Warning", kLostQuestion, true);
    tickMain(app);
    app.popups.verify();
    ASSERT_TRUE(reconnected(app));

    app.commit(panels.update, UPDATE_write);
    EXPECT_EQ(stateLines().back(), "Firmware update successful!");
    EXPECT_FALSE(sim.inBootLoader());
    std::vector<uint8_t> window(kFlashWindowSize, 0xFF);
    std::copy(data.begin(), data.end(), window.begin());
    EXPECT_EQ(sim.flashImage(), window);
    EXPECT_FALSE(QuitRequested());
}

// A controller that stops answering while the live view polls: the poll's failure
// waits for the one question; declined, the program keeps its exit question.
TEST(LinkLoss, DeclinedTheExitQuestionFollowsAndNoMeansGoOn)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();
    sim.setFaults(silence());
    app.tick(panels.meas, MEAS_TIMER, 5);
    EXPECT_TRUE(app.popups.shown().empty()) << "nothing before the question";

    app.popups.expectConfirm("Warning", kLostQuestion, false).expectConfirm("Error", kExitQuestion, false);
    tickMain(app);
    app.popups.verify();
    EXPECT_FALSE(QuitRequested());
    EXPECT_EQ(tcpConnected(), 1);
    EXPECT_EQ(app.title(), kTitle);

    // Declined: a failed exchange asks the exit question at once, as before, and
    // yes ends the program.
    app.chooseMenu(MENUBAR_MEAS);
    app.popups.expectConfirm("Error", kExitQuestion, true);
    app.tick(panels.meas, MEAS_TIMER, 5);
    app.popups.verify();
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(app.popups.shown(), (std::vector<std::string>{"Warning|" + kLostQuestion, "Error|" + kExitQuestion,
                                                            "Error|" + kExitQuestion}));
}

// Communication settings: Disconnect, or a Connect that fails, ends the wait; the
// old server is not connected again behind the user's back.
TEST(LinkLoss, DisconnectOrAFailedConnectEndsTheWait)
{
    if (!RunTestInOwnNetwork())
        return;
    for (const bool disconnect : {true, false}) {
        SCOPED_TRACE(disconnect ? "Disconnect" : "failed Connect");
        AppHarness app;
        startOnTcp(app);
        Simulator &sim = app.controller();
        app.popups.expectMessage("TCP Client", kClosedText).expectConfirm("Warning", kLostQuestion, true);
        stopController(sim);
        tickMain(app);
        app.popups.verify();
        ASSERT_EQ(app.title(), kWaitingTitle);

        app.chooseMenu(MENUBAR_COM);
        if (disconnect) {
            app.commit(panels.comset, COMSET_comClose);
        } else {
            // An address of loopback where nothing listens.
            ClearListCtrl(panels.comset, COMSET_serverIP);
            InsertListItem(panels.comset, COMSET_serverIP, -1, "127.0.0.9", 0);
            SetCtrlVal(panels.comset, COMSET_comMode, 0);
            app.popups.expectMessage("Error", "TRM Init\nTCP Connection to TRM440 failed!")
                .expectMessage("Error", "TRM_Init failed - OFFLINE mode");
            app.commit(panels.comset, COMSET_comOK);
            app.popups.verify();
        }
        EXPECT_EQ(app.title(), disconnect ? kTitle : kTitle + " - OFFLINE");

        restartController(sim);
        const int connections = sim.tcpConnectionCount();
        tickMain(app, 2 * kTicksToReconnect);
        EXPECT_EQ(sim.tcpConnectionCount(), connections);
        EXPECT_EQ(tcpConnected(), 0);
    }
}

// The read-back after a reconnect leaves edits that were not sent on screen, and
// reads the rest.
TEST(LinkLoss, UnsentEditsSurviveTheReadBack)
{
    if (!RunTestInOwnNetwork())
        return;
    struct Case {
        const char *name;
        bool editSettings;
        bool editFactory;
    };
    for (const Case &c : {Case{"none", false, false}, Case{"settings", true, false}, Case{"factory", false, true}}) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        startOnTcp(app);
        Simulator &sim = app.controller();
        int waterTime = 0;
        GetCtrlVal(panels.panel, PANEL_waterTime, &waterTime);
        if (c.editSettings) {
            app.chooseMenu(MENUBAR_EINST);
            SetCtrlVal(panels.panel, PANEL_waterTime, waterTime + 1);
            app.commit(panels.panel, PANEL_waterTime);
        }
        if (c.editFactory) {
            app.chooseMenu(MENUBAR_FACTORY);
            SetCtrlVal(panels.factory, FACTORY_deviceName, std::string("Line 3"));
            app.commit(panels.factory, FACTORY_deviceName);
        }

        app.popups.expectMessage("TCP Client", kClosedText).expectConfirm("Warning", kLostQuestion, true);
        stopController(sim);
        tickMain(app);
        app.popups.verify();
        restartController(sim);
        sim.clearRequests();
        ASSERT_TRUE(reconnected(app));

        EXPECT_EQ(requestsOf(sim, kReadSettings), c.editSettings ? 0 : 1);
        EXPECT_EQ(requestsOf(sim, kReadFactory), c.editFactory ? 0 : 1);
        int shownWaterTime = 0;
        GetCtrlVal(panels.panel, PANEL_waterTime, &shownWaterTime);
        EXPECT_EQ(shownWaterTime, c.editSettings ? waterTime + 1 : waterTime);
        std::string name;
        GetCtrlVal(panels.factory, FACTORY_deviceName, name);
        if (c.editFactory)
            EXPECT_EQ(name, "Line 3");
        else
            EXPECT_NE(name, "Line 3");
        EXPECT_FALSE(textBoxLines(panels.panel, PANEL_TEXTBOX).empty()) << "the version is read again";
    }
}
}
