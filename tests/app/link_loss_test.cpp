// Losing the controller and getting it back, as a user meets it: the boxes in
// order, each answered as Enter answers it (OK, or the default No of a question),
// the title while the program waits, and the polling once the controller is back.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "firmware/hex_image.h"
#include "firmware/hex_records.h"
#include "framing.h"
#include "link/link.h"
#include "online_program.h"
#include "platform/clock.h"
#include "support/child_process.h"
#include "support/sim_faults.h"
#include "ui/runtime.h"
#include "ui/ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kReadSettings = 0x0101;
constexpr int kReadFactory = 0x0600;
const std::string kExitQuestion = "Communication error - EXIT program?";
const std::string kExitAsked = "Error|" + kExitQuestion;
const std::string kClosedText = "Server has closed connection!";
const std::string kNoController = "TRM_Init:\nTRM not powered or no communication found!\n";
const std::string kOffline = "TRM_Init failed - OFFLINE mode";
const std::string kWaiting = " - waiting for the controller";

std::string titleOf(Profile profile) { return profile == Profile::V1_22 ? "PC-Control TR441" : "PC-Control TRM440"; }
const std::string kTitle = titleOf(Profile::V1_22);

// Enter on the exit question: its default answer, No.
void expectExitQuestion(AppHarness &app) { app.popups.expectConfirm("Error", kExitQuestion, false); }

bool shellCommand(const std::string &command)
{
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(command)}) == 0;
}

// Polls of the live view until one has reached the controller (at most ten).
bool pollsReach(AppHarness &app, Simulator &sim)
{
    sim.clearRequests();
    for (int i = 0; i < 10 && sim.requestCount() == 0; ++i)
        app.tick(panels.meas, MEAS_TIMER, 5);
    return sim.requestCount() > 0;
}

// ---- search and probes: the boxes of the link's own opening

// A search passes a silent port before it finds the controller: that port's probe
// ends with the exit question, and the link it found stays open, with no question
// on the ticks that follow. The same for a Connect with port 0.
TEST(LinkLoss, SearchPastASilentPortAsksThereOnlyAndTheFoundLinkStays)
{
    for (const bool connect : {false, true}) {
        SCOPED_TRACE(connect ? "Connect with port 0" : "start with ComPort 0");
        AppHarness app;
        Simulator *found = nullptr;
        auto plugIn = [&] {
            app.serialController(3).setFaults(silence());
            found = &app.serialController(7);
        };
        if (connect) {
            ASSERT_EQ(app.start({app.tcpController()}), 0);
            // The adapters are plugged in while the list shows none: "not found" is port 0.
            app.chooseMenu(MENUBAR_COM);
            plugIn();
            SetCtrlVal(panels.comset, COMSET_comMode, 1);
            expectExitQuestion(app);
            app.commit(panels.comset, COMSET_comOK);
        } else {
            plugIn();
            app.setRegistryNumber("ComMode", 1);
            app.setRegistryNumber("ComPort", 0);
            expectExitQuestion(app);
            ASSERT_EQ(app.start(), 0);
        }
        app.popups.verify();
        ASSERT_EQ(rs232Port(), 7);
        EXPECT_EQ(app.title(), kTitle) << "a probe's silent port is no controller to wait for";

        app.tick(panels.panel, PANEL_TIMER, 3);
        EXPECT_TRUE(pollsReach(app, *found));
        app.tick(panels.panel, PANEL_TIMER, 3);
        EXPECT_EQ(rs232Port(), 7);
        EXPECT_EQ(app.title(), kTitle);
        EXPECT_EQ(app.popups.shown(), std::vector<std::string>{kExitAsked});
    }
}

class LinkLossBoxes : public ::testing::TestWithParam<Profile> {};

// A port given by number whose controller is silent: the probes ask nothing, the
// final probe asks the exit question; then the program is offline, not waiting.
TEST_P(LinkLossBoxes, SilentPortGivenByNumber)
{
    AppHarness app;
    app.useProfile(GetParam());
    app.serialController(3).setFaults(silence());
    expectExitQuestion(app);
    app.popups.expectMessage("Error", kNoController).expectMessage("Error", kOffline);
    ASSERT_EQ(app.start({"3"}), 0);
    app.popups.verify();
    app.tick(panels.panel, PANEL_TIMER, 3);
    EXPECT_EQ(rs232Port(), 0);
    EXPECT_EQ(app.title(), titleOf(GetParam()) + " - OFFLINE");
    EXPECT_EQ(app.popups.shown().size(), 3u);
}

// A search over two silent ports: each port's probe ends with the exit question.
TEST_P(LinkLossBoxes, SearchOverTwoSilentPorts)
{
    AppHarness app;
    app.useProfile(GetParam());
    app.serialController(2).setFaults(silence());
    app.serialController(5).setFaults(silence());
    expectExitQuestion(app);
    expectExitQuestion(app);
    app.popups.expectMessage("Error", kNoController).expectMessage("Error", kOffline);
    ASSERT_EQ(app.start({"0"}), 0);
    app.popups.verify();
    app.tick(panels.panel, PANEL_TIMER, 3);
    EXPECT_EQ(rs232Port(), 0);
    EXPECT_EQ(app.title(), titleOf(GetParam()) + " - OFFLINE");
    EXPECT_EQ(app.popups.shown().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, LinkLossBoxes, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_22 ? "P122" : "P115"; });

// ---- the controller goes away and comes back

// One way a controller goes away: how the program is started against it, how it
// goes, and how it comes back; the controller polled after it is back.
struct Going {
    std::function<void(AppHarness &)> start;
    std::function<void()> gone;
    std::function<void()> back;
    Simulator *polled = nullptr;       // null: a controller in a process of its own
    std::shared_ptr<Simulator> owned;  // a controller the harness does not keep
    std::shared_ptr<QProcess> process;
};

struct GoneCase {
    const char *name;
    bool ownNetwork;
    Going (*make)(AppHarness &app, QTemporaryDir &dir);
};

Going tcpStopped(AppHarness &app, QTemporaryDir &)
{
    const std::string server = app.tcpController();
    Simulator &sim = app.controller();
    return {[server](AppHarness &a) { ASSERT_EQ(a.start({server}), 0); },
            [&sim] { sim.setFaults(silence()); }, [&sim] { sim.setFaults(SimFaults{}); }, &sim};
}

// Whether the process is stopped (its state in /proc), waiting for it a little.
bool stopped(qint64 pid)
{
    for (int i = 0; i < 100; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const int end = text.lastIndexOf(')');
            if (end > 0 && text.mid(end + 2, 1) == "T")
                return true;
        }
        Delay(0.01);
    }
    return false;
}

// The simulator as a process of its own, stopped (SIGSTOP) and continued: its
// connections stay, its answers stop.
Going tcpProcessStopped(AppHarness &, QTemporaryDir &)
{
    const quint32 host = QRandomGenerator::global()->bounded(1u << 16);
    const std::string address = "127.78." + std::to_string(host >> 8) + "." + std::to_string(1 + (host & 0xFF) % 254);
    auto sim = std::make_shared<ChildProcess>();
    sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim->start(QCoreApplication::applicationDirPath() + "/trm440-sim",
               {"--tcp-address", QString::fromStdString(address), "--tcp-port", "4000", "--udp-address", "off"});
    EXPECT_TRUE(sim->waitForReadyRead(10000)) << "the simulator prints its endpoints";
    const qint64 pid = sim->processId();
    return {[address](AppHarness &a) { ASSERT_EQ(a.start({address}), 0); },
            [pid] {
                ::kill(pid_t(pid), SIGSTOP);
                EXPECT_TRUE(stopped(pid));
            },
            [pid] { ::kill(pid_t(pid), SIGCONT); }, nullptr, nullptr, sim};
}

// The controller's address, in the test's own network, goes and comes back:
// connected or not, nothing reaches it meanwhile (a new connection is refused
// at once as unreachable, the open one hears nothing).
Going tcpUnreachable(AppHarness &app, QTemporaryDir &)
{
    EXPECT_TRUE(shellCommand("ip addr add 10.77.0.1/32 dev lo"));
    SimOptions options;
    options.tcpAddress = "10.77.0.1";
    options.tcpPort = 4000;
    auto sim = std::make_shared<Simulator>(options);
    EXPECT_TRUE(sim->start()) << sim->error();
    (void)app;
    return {[](AppHarness &a) { ASSERT_EQ(a.start({"10.77.0.1"}), 0); },
            [] { EXPECT_TRUE(shellCommand("ip addr del 10.77.0.1/32 dev lo")); },
            [] { EXPECT_TRUE(shellCommand("ip addr add 10.77.0.1/32 dev lo")); }, sim.get(), sim};
}

// A USB adapter is pulled out and plugged in again as another tty: its stable
// name goes and comes back, the port number still stands for the old tty.
Going serialUnplugged(AppHarness &app, QTemporaryDir &dir)
{
    const QString byIdFolder = dir.filePath(QStringLiteral("by-id"));
    QDir().mkpath(byIdFolder);
    app.env.set("TRM440_SERIAL_BY_ID", byIdFolder.toStdString());
    const std::string byId = (byIdFolder + QStringLiteral("/usb-QW_TRM440_0001-if00-port0")).toStdString();
    Simulator &first = app.serialController(5);
    std::filesystem::create_symlink(first.serialDevice(), byId);
    // Present all along, reached only through the stable name once it comes back.
    Simulator &second = app.serialController(6);
    return {[](AppHarness &a) {
                ASSERT_EQ(a.start({"5"}), 0);
                a.tick(panels.panel, PANEL_TIMER);
            },
            [&first, byId] {
                first.stop();
                std::filesystem::remove(byId);
            },
            [&second, byId] { std::filesystem::create_symlink(second.serialDevice(), byId); },
            &second};
}

Going serialSilent(AppHarness &app, QTemporaryDir &)
{
    Simulator &sim = app.serialController(4);
    return {[](AppHarness &a) { ASSERT_EQ(a.start({"4"}), 0); }, [&sim] { sim.setFaults(silence()); },
            [&sim] { sim.setFaults(SimFaults{}); }, &sim};
}

const GoneCase kGoneCases[] = {
    {"tcpSilent", false, tcpStopped},
    {"tcpProcessStopped", false, tcpProcessStopped},
    {"tcpUnreachable", true, tcpUnreachable},
    {"serialUnplugged", false, serialUnplugged},
    {"serialSilent", false, serialSilent},
};

class ControllerGone : public ::testing::TestWithParam<std::tuple<GoneCase, Profile>> {};

TEST_P(ControllerGone, EnterOnEveryBoxThenPolledAgainOnceItIsBack)
{
    const auto &[c, profile] = GetParam();
    if (c.ownNetwork && !RunTestInOwnNetwork())
        return;
    QTemporaryDir dir;
    AppHarness app;
    app.useProfile(profile);
    Going going = c.make(app, dir);
    going.start(app);
    ASSERT_TRUE(linkOpen());
    ASSERT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));

    going.gone();
    expectExitQuestion(app);
    app.tick(panels.meas, MEAS_TIMER, 5);
    app.popups.verify();
    EXPECT_EQ(app.title(), titleOf(profile) + kWaiting);
    EXPECT_FALSE(linkOpen());
    // While it waits, nothing is asked and the window's timers go on.
    for (int i = 0; i < 3; ++i) {
        Delay(0.5);
        app.tick(panels.panel, PANEL_TIMER);
    }
    EXPECT_FALSE(linkOpen());

    going.back();
    ASSERT_TRUE(app.waitForLink());
    EXPECT_EQ(app.title(), titleOf(profile));
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER)) << "the view polls again";
    if (going.polled)
        EXPECT_TRUE(pollsReach(app, *going.polled));
    else
        app.tick(panels.meas, MEAS_TIMER, 10);
    // A poll that went unanswered would have stopped the view and asked again.
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_EQ(app.popups.shown(), std::vector<std::string>{kExitAsked});
    EXPECT_FALSE(QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(Ways, ControllerGone,
                         ::testing::Combine(::testing::ValuesIn(kGoneCases),
                                            ::testing::Values(Profile::V1_22, Profile::V1_15)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Profile::V1_22 ? "P122" : "P115");
                         });

// Yes to the exit question ends the program; nothing is waited for.
TEST(LinkLoss, YesToTheExitQuestionEndsTheProgram)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    sim.setFaults(silence());
    app.popups.expectConfirm("Error", kExitQuestion, true);
    app.tick(panels.meas, MEAS_TIMER, 5);
    app.popups.verify();
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(app.title(), kTitle);
}

// An answer of any kind, an error reply too, comes from a controller that is
// there: No goes on with the link as it is.
TEST(LinkLoss, ARefusingControllerIsNotWaitedFor)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    SimFaults refusing;
    refusing.errorReplyCmd = 0x0200;
    refusing.errorCode = 5;
    sim.setFaults(refusing);
    expectExitQuestion(app);
    app.tick(panels.meas, MEAS_TIMER, 5);
    app.popups.verify();
    EXPECT_EQ(app.title(), kTitle);
    EXPECT_EQ(rs232Port(), 2);
}

// In each view: the exchange that finds the controller gone asks, the program
// waits, and once the controller is back the view that polled polls again.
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

TEST_P(LinkLossInView, AsksOnceWaitsAndGoesOnWhenTheControllerIsBack)
{
    const ViewCase &c = GetParam();
    AppHarness app;
    OnlineStart how;
    how.testMode = c.testMode;
    Simulator &sim = startOnSerial(app, how);
    if (c.menu != 0)
        app.chooseMenu(c.menu);
    const int pollPanel = c.menu != 0 ? 0 : c.testMode ? panels.test : panels.meas;
    const int pollTimer = c.testMode ? int(TEST_TIMER) : int(MEAS_TIMER);
    if (pollPanel != 0) {
        ASSERT_TRUE(app.timerEnabled(pollPanel, pollTimer));
    }
    // The test panel polls while its continuous test is on.
    if (c.testMode)
        SetCtrlVal(panels.test, TEST_ButtonDauertest, 1);

    sim.setFaults(silence());
    expectExitQuestion(app);
    if (pollPanel != 0)
        app.tick(pollPanel, pollTimer, 5);
    else if (c.menu == MENUBAR_FACTORY)
        app.commit(panels.factory, FACTORY_Lesen);
    else
        app.commit(panels.panel, PANEL_Lesen);
    app.popups.verify();
    EXPECT_EQ(app.title(), kTitle + kWaiting);

    sim.setFaults(SimFaults{});
    sim.clearRequests();
    ASSERT_TRUE(app.waitForLink());
    EXPECT_EQ(app.title(), kTitle);
    EXPECT_EQ(requestsOf(sim, kReadSettings), 1) << "the read-back after the reconnect";
    if (pollPanel != 0) {
        EXPECT_TRUE(app.timerEnabled(pollPanel, pollTimer)) << "the view polls again";
        sim.clearRequests();
        app.tick(pollPanel, pollTimer, 10);
        EXPECT_GT(sim.requestCount(), 0);
    }
    EXPECT_EQ(app.popups.shown(), std::vector<std::string>{kExitAsked});
    EXPECT_FALSE(QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(Views, LinkLossInView, ::testing::ValuesIn(kViews),
                         [](const auto &info) { return std::string(info.param.name); });

// The controller comes back while Communication settings is open: the view that
// polled stays still behind the pop-up and polls again once the pop-up closes.
TEST(LinkLoss, BackWhileAPopUpIsOpenPollsOnlyOnceItCloses)
{
    for (const bool testMode : {false, true}) {
        SCOPED_TRACE(testMode ? "test panel" : "live view");
        AppHarness app;
        OnlineStart how;
        how.testMode = testMode;
        Simulator &sim = startOnSerial(app, how);
        const int view = testMode ? panels.test : panels.meas;
        const int timer = testMode ? int(TEST_TIMER) : int(MEAS_TIMER);
        if (testMode)
            SetCtrlVal(panels.test, TEST_ButtonDauertest, 1);
        sim.setFaults(silence());
        expectExitQuestion(app);
        app.tick(view, timer, 5);
        app.popups.verify();

        app.chooseMenu(MENUBAR_COM);
        sim.setFaults(SimFaults{});
        ASSERT_TRUE(app.waitForLink());
        EXPECT_FALSE(app.timerEnabled(view, timer)) << "polling behind the pop-up";
        app.closePanel(panels.comset);
        EXPECT_TRUE(app.timerEnabled(view, timer)) << "the view polls again";
        if (testMode) {
            int on = 0;
            GetCtrlVal(panels.test, TEST_ButtonDauertest, &on);
            EXPECT_EQ(on, 1);
        }
    }
}

// Communication settings: Disconnect, a Connect that fails, or one that works ends
// the wait; the old link is not opened again behind the user's back.
TEST(LinkLoss, DisconnectOrAnyConnectEndsTheWait)
{
    enum Way { Disconnect, FailedConnect, Connect };
    for (const Way way : {Disconnect, FailedConnect, Connect}) {
        SCOPED_TRACE(way);
        AppHarness app;
        Simulator &sim = startOnSerial(app);
        Simulator &other = app.serialController(8);
        sim.setFaults(silence());
        expectExitQuestion(app);
        app.tick(panels.meas, MEAS_TIMER, 5);
        app.popups.verify();
        ASSERT_EQ(app.title(), kTitle + kWaiting);

        app.chooseMenu(MENUBAR_COM);
        if (way == Disconnect) {
            app.commit(panels.comset, COMSET_comClose);
        } else {
            SetCtrlVal(panels.comset, COMSET_comMode, way == Connect ? 1 : 0);
            SetCtrlVal(panels.comset, COMSET_comPort, 8);
            // An address of loopback where nothing listens.
            ClearListCtrl(panels.comset, COMSET_serverIP);
            InsertListItem(panels.comset, COMSET_serverIP, -1, "127.0.0.9", 0);
            if (way == FailedConnect)
                app.popups.expectMessage("Error", "TRM Init\nTCP Connection to TRM440 failed!")
                    .expectMessage("Error", kOffline);
            app.commit(panels.comset, COMSET_comOK);
            app.popups.verify();
        }
        EXPECT_EQ(app.title().find(kWaiting), std::string::npos) << app.title();

        sim.setFaults(SimFaults{});
        sim.clearRequests();
        for (int i = 0; i < 3; ++i) {
            Delay(1.0);
            app.tick(panels.panel, PANEL_TIMER);
        }
        EXPECT_EQ(sim.requestCount(), 0) << "the old link stays closed";
        EXPECT_EQ(rs232Port(), way == Connect ? 8 : 0);
        if (way == Connect)
            EXPECT_GT(other.requestCount(), 0);
    }
}

// The read-back after the controller is back leaves edits that were not sent on
// screen, and reads the rest.
TEST(LinkLoss, UnsentEditsSurviveTheReadBack)
{
    struct Case {
        const char *name;
        bool editSettings;
        bool editFactory;
    };
    for (const Case &c : {Case{"none", false, false}, Case{"settings", true, false}, Case{"factory", false, true}}) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        Simulator &sim = startOnSerial(app);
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
        app.chooseMenu(MENUBAR_MEAS);

        sim.setFaults(silence());
        expectExitQuestion(app);
        app.tick(panels.meas, MEAS_TIMER, 5);
        app.popups.verify();
        sim.setFaults(SimFaults{});
        sim.clearRequests();
        ASSERT_TRUE(app.waitForLink());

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

// ---- a controller that closed the connection itself

const std::string kClosedNote =
    "The controller closed the connection: another program may be using it. Connect again in Communication settings.";

void connectAgain(AppHarness &app)
{
    app.chooseMenu(MENUBAR_COM);
    SetCtrlVal(panels.comset, COMSET_comMode, 0);
    app.commit(panels.comset, COMSET_comOK);
}

// The controller's connection drops in the middle of a log download: no file is
// written, which is reported after the exit question; the program does not connect
// again by itself, and once the user connects the next download works.
TEST(LinkLoss, DownloadCutOffWritesNoFileAndTheNextOneWorks)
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
    // Enter on every box: a file is chosen, then OK and No.
    std::vector<std::string> shown;
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &request) {
        shown.push_back(request.title + "|" + request.text);
        PopupAnswer answer;
        if (request.kind == PopupKind::FileSelect) {
            answer.result = VAL_NEW_FILE_SELECTED;
            answer.response = cut;
        }
        return answer;
    });
    app.commit(panels.logfiles, LOGFILES_Lesen);
    sim.setFaults(SimFaults{});
    const int connections = sim.tcpConnectionCount();
    for (int i = 0; i < 3; ++i) {
        Delay(1.0);
        app.tick(panels.panel, PANEL_TIMER);
    }
    SetPopupHandler(script);
    EXPECT_EQ(sim.tcpConnectionCount(), connections) << "not connected again by itself";
    EXPECT_EQ(tcpConnected(), 0);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Save log file|*.trl");
    EXPECT_EQ(shown[1], "TCP Client|" + kClosedText);
    EXPECT_EQ(shown[2], kExitAsked);
    const std::string notSaved = "Error|Log file not saved!\nThe download stopped at sample ";
    EXPECT_EQ(shown[3].rfind(notSaved, 0), 0u) << shown[3];
    EXPECT_NE(shown[3].find(").\nNothing was written to " + cut), std::string::npos) << shown[3];
    const std::vector<std::string> messages = textBoxLines(panels.panel, PANEL_TEXTBOX);
    EXPECT_NE(std::find(messages.begin(), messages.end(), kClosedNote), messages.end());
    // A lost link leaves no half file: a second try can give the whole one.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(cut)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{}) << "no temporary file left";

    connectAgain(app);
    ASSERT_EQ(tcpConnected(), 1);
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
// controller stays in its boot loader, and once the user has connected again the
// next Write finishes the update.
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

    // Enter on every box; the firmware file is chosen.
    std::vector<std::string> shown;
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &request) {
        shown.push_back(request.title + "|" + request.text);
        PopupAnswer answer;
        if (request.kind == PopupKind::FileSelect) {
            answer.result = VAL_EXISTING_FILE_SELECTED;
            answer.response = path.toStdString();
        }
        return answer;
    });
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    app.commit(panels.update, UPDATE_select);
    // The connection after the switch answers the boot request, the erase and three blocks.
    SimFaults faults;
    faults.closeTcpAfter = 5;
    sim.setFaults(faults);
    app.commit(panels.update, UPDATE_write);
    sim.setFaults(SimFaults{});
    EXPECT_TRUE(sim.inBootLoader());
    const int connections = sim.tcpConnectionCount();
    app.tick(panels.panel, PANEL_TIMER, 3);
    EXPECT_EQ(sim.tcpConnectionCount(), connections) << "not connected again by itself";

    // Connected again, the boot loader answers none of the read-back's requests.
    app.closePanel(panels.update);
    connectAgain(app);
    ASSERT_EQ(tcpConnected(), 1);
    app.chooseMenu(MENUBAR_FILE_UPDATE);
    app.commit(panels.update, UPDATE_select);
    app.commit(panels.update, UPDATE_write);
    SetPopupHandler(script);
    EXPECT_EQ(shown, (std::vector<std::string>{"Firmware file|*.hex", "TCP Client|" + kClosedText, kExitAsked,
                                               kExitAsked, "Error|Read settings failed", "Firmware file|*.hex"}));
    int count = 0;
    GetNumTextBoxLines(panels.update, UPDATE_state, &count);
    std::string last;
    GetTextBoxLine(panels.update, UPDATE_state, count - 1, last);
    EXPECT_EQ(last, "Firmware update successful!");
    EXPECT_FALSE(sim.inBootLoader());
    std::vector<uint8_t> window(kFlashWindowSize, 0xFF);
    std::copy(data.begin(), data.end(), window.begin());
    EXPECT_EQ(sim.flashImage(), window);
    EXPECT_FALSE(QuitRequested());
}

// ---- the window while it waits

// The window while the program waits for a serial controller that is silent with
// its adapter present: its event loop turns while a try waits for its answer. Each
// turn answers the newest try itself, as the controller would; only a try that
// still waits hears that answer, and only then does the program open its own link
// again (which the still silent controller leaves unanswered).

TEST(LinkLoss, TheWindowKeepsTurningWhileItWaitsForASilentSerialController)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    sim.setFaults(silence());
    expectExitQuestion(app);
    app.tick(panels.meas, MEAS_TIMER, 5);
    app.popups.verify();
    ASSERT_EQ(app.title(), kTitle + kWaiting);
    sim.clearRequests();

    const std::vector<uint8_t> answer =
        encodeSimFrame({kNodePc, kNodeController, kCmdReadIdentity, {'T', 'R', '4', '4', '1'}});
    const long askedBefore = currentLink().exchangesAsked();
    int answeredTries = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (currentLink().exchangesAsked() > askedBefore) {
            QuitUserInterface(0);
        } else if (sim.requestCount() > answeredTries) {
            answeredTries = sim.requestCount();
            sim.sendSerialText(std::string(answer.begin(), answer.end()));
        }
    });
    turn.start(10);
    QTimer::singleShot(20000, [] { QuitUserInterface(0); });
    RunUserInterface();
    ClearQuitRequest();

    EXPECT_GT(currentLink().exchangesAsked(), askedBefore) << "no try heard the answer of the window's loop";
    EXPECT_GE(answeredTries, 1) << "the controller was tried meanwhile";
    EXPECT_EQ(app.title(), kTitle + kWaiting);
}
}
