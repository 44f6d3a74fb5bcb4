// The Record menu, driven through the whole program against the simulator.
#include "app/current_link.h"
#include "app/live_view.h"
#include "app/panels.h"
#include "app/run_recording.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/connection.h"
#include "device/run_record.h"
#include "support/app_harness.h"
#include "ui/strip_chart.h"
#include "ui/ui.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {
constexpr int kPort = 7;
constexpr char kSiteConfig[] =
    "[access]\nAdminCode=63427\nAdminCodeNoFactoryRead=41327\n"
    "[password]\nTransformMultiplier=0x9E3779B1\nTransformAddend=0x2545F491\n";

// Copies the float as it lies in memory, so the reply has the byte order of the machine running
// the test.
std::vector<uint8_t> floatBytes(float value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Leaves the times out, so tests can compare the texts and their order without depending on how
// fast they ran.
std::vector<std::string> eventTexts(const RecordedRun &run)
{
    std::vector<std::string> texts;
    for (const RunEvent &event : run.events)
        texts.push_back(event.text);
    return texts;
}

class Recording : public ::testing::Test {
protected:
    // Without storeFolder the runs go to the documents folder.
    void start(bool storeFolder = true)
    {
        // Folder, site configuration, registry values and the simulated controller are all set up
        // before app.start, so the program finds them when it comes up. The same port number goes
        // to the registry and to the simulator.
        ASSERT_TRUE(dir.isValid());
        app.writeSiteConfig(kSiteConfig);
        app.setRegistryNumber("ComMode", 1);
        app.setRegistryNumber("ComPort", kPort);
        if (storeFolder)
            app.setRegistryText(kRecordFolderValue, dir.path().toStdString());
        app.serialController(kPort);
        ASSERT_EQ(app.start(), 0);
    }
    Simulator &sim() { return app.controller(); }
    void pressure(float mbar) { sim().setReplyOverride(kCmdReadPressure, floatBytes(mbar)); }
    void systemState(uint8_t state) { sim().setReplyOverride(kCmdReadSystemState, {state}); }
    // Five timer ticks make one poll. The first test relies on this: 3, 2 and 1 polls while
    // recording give exactly six samples.
    void polls(int count) { app.tick(panels.meas, MEAS_TIMER, count * 5); }
    // Start and stop are the same button. What differs is the state the simulator reports
    // beforehand, 0 here and 2 in stopMode. The mode has to be set before the button is pressed.
    void startMode(int mode)
    {
        systemState(0);
        SetCtrlVal(panels.meas, MEAS_Mode, mode);
        app.commit(panels.meas, MEAS_Start);
    }
    void stopMode()
    {
        systemState(2);
        app.commit(panels.meas, MEAS_Start);
    }
    // Looks only at this folder, not below it, and only at .csv names, so other files and
    // subfolders a test makes are not counted.
    QStringList files() const { return QDir(dir.path()).entryList({"*.csv"}, QDir::Files); }
    std::optional<RecordedRun> run(const QString &name) const
    {
        std::ifstream in(dir.filePath(name).toStdString(), std::ios::binary);
        return readRunRecord(in);
    }

    // Declared before app, so it is destroyed after it: the program is gone before its recording
    // folder is removed.
    QTemporaryDir dir;
    AppHarness app;
};
}

TEST_F(Recording, StartAndStopRecordEveryPollAndTheEvents)
{
    start();
    EXPECT_TRUE(app.menuDimmed(MENUBAR_RECORD_STOP));
    app.chooseMenu(MENUBAR_RECORD_START);
    EXPECT_TRUE(app.menuDimmed(MENUBAR_RECORD_START));
    EXPECT_FALSE(app.menuDimmed(MENUBAR_RECORD_STOP));
    pressure(900);
    polls(3);
    // Starting a mode asks for the user password, so the answer is queued before the button is
    // pressed.
    app.popups.expect(PopupKind::Prompt, "Authentication required", "User password:", 1, "1234");
    startMode(2);
    app.popups.verify();
    systemState(2);
    pressure(450.5f);
    polls(2);
    stopMode();
    systemState(0);
    polls(1);
    app.chooseMenu(MENUBAR_RECORD_STOP);
    EXPECT_FALSE(app.menuDimmed(MENUBAR_RECORD_START));
    polls(2);  // no longer recorded

    ASSERT_EQ(files().size(), 1) << files().join(",").toStdString();
    EXPECT_TRUE(files()[0].startsWith("COM7_")) << files()[0].toStdString();
    const auto recorded = run(files()[0]);
    ASSERT_TRUE(recorded);
    // Three polls before the mode, two during it and one after the stop make six. The last two
    // polls come after the recording ended and must not appear.
    ASSERT_EQ(recorded->samples.size(), 6u);
    EXPECT_EQ(recorded->samples[0].pressure, 900);
    EXPECT_EQ(recorded->samples[0].mode, 0);
    // A float holds 450.5 exactly, so comparing for equality is sound here.
    EXPECT_EQ(recorded->samples[3].pressure, 450.5);
    EXPECT_EQ(recorded->samples[3].mode, 2);
    EXPECT_EQ(recorded->samples[3].state, 2);
    EXPECT_EQ(recorded->samples[5].mode, 0);
    // A stop by the user is written as "mode stop". The next test has the controller end the run
    // by itself, which is written as "mode end".
    EXPECT_EQ(eventTexts(*recorded), (std::vector<std::string>{"mode start 2", "mode stop"}));
}

TEST_F(Recording, EveryModeRunIsRecordedWhenSetAndTheSettingIsKept)
{
    start();
    app.chooseMenu(MENUBAR_RECORD_MODERUNS);
    EXPECT_EQ(app.registryNumber(kRecordModeRunsValue), 1u);
    pressure(700);
    polls(2);
    EXPECT_TRUE(files().isEmpty()) << "nothing is recorded before a mode starts";
    app.popups.expect(PopupKind::Prompt, "Authentication required", "User password:", 1, "1234");
    startMode(1);
    systemState(1);
    polls(2);
    // Only the simulator's state changes here and no button is pressed, so the program has to
    // notice the end from a poll.
    systemState(0);  // the run ends at the controller
    polls(2);
    EXPECT_TRUE(app.menuDimmed(MENUBAR_RECORD_STOP)) << "the recording ended with the run";
    ASSERT_EQ(files().size(), 1);
    const auto recorded = run(files()[0]);
    ASSERT_TRUE(recorded);
    // Two polls in state 1 and the one that finds state 0 make three; the fourth poll comes after
    // the recording has closed.
    EXPECT_EQ(recorded->samples.size(), 3u);
    EXPECT_EQ(eventTexts(*recorded), (std::vector<std::string>{"mode start 1", "mode end"}));

    // The tick must come back from the registry, since the program is started anew.
    ASSERT_EQ(app.restart(), 0);
    int checked = 0;
    GetMenuBarAttribute(panels.menuBar, MENUBAR_RECORD_MODERUNS, ATTR_CHECKED, &checked);
    EXPECT_EQ(checked, 1);
}

TEST_F(Recording, SetpointVentAndLinkEventsAreMarked)
{
    start();
    app.chooseMenu(MENUBAR_RECORD_START);
    // This state comes from the simulator and not from the Start button, and the list at the end
    // shows that no mode event is written for it.
    systemState(1);
    sim().setReplyOverride(kCmdSetpointToActual, {});
    app.commit(panels.meas, MEAS_OK);
    SimFaults silent;
    silent.silent = true;
    sim().setFaults(silent);
    // No to the exit question: the program waits for the controller, and the live
    // view polls again once it is back.
    app.popups.expectConfirm("Error", "Communication error - EXIT program?", false);
    polls(1);
    app.popups.verify();
    // The fault must be cleared before waiting, or the link could never come back. The poll after
    // the wait lets the live view run again before the recording is stopped.
    sim().setFaults(SimFaults{});
    ASSERT_TRUE(app.waitForLink());
    polls(1);
    app.chooseMenu(MENUBAR_RECORD_STOP);
    // value(0) gives an empty name if no file was made, where files()[0] would read outside the
    // list.
    const auto recorded = run(files().value(0));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(eventTexts(*recorded), (std::vector<std::string>{"setpoint to actual", "link lost", "link back"}));
}

TEST_F(Recording, UnwritableFolderIsReportedOnceAndTheLiveViewGoesOn)
{
    start();
    // A file where a folder is expected makes creating the recording fail. The picker's answer is
    // still stored as given; the error comes only when a recording is started.
    const std::string notAFolder = dir.filePath("plain-file").toStdString();
    std::ofstream(notAFolder) << "x";
    app.popups.expect(PopupKind::DirSelect, "Recording folder", dir.path().toStdString(), 1, notAFolder);
    app.chooseMenu(MENUBAR_RECORD_FOLDER);
    EXPECT_EQ(app.registryText(kRecordFolderValue), notAFolder);
    app.popups.expectMessage("Error", "Can't create a recording in " + notAFolder + ": Not a directory");
    app.chooseMenu(MENUBAR_RECORD_START);
    app.popups.verify();
    EXPECT_FALSE(app.menuDimmed(MENUBAR_RECORD_START));
    pressure(300);
    polls(4);
    // The two are the folder picker and the error message. An error repeated by the four polls
    // would raise the count.
    EXPECT_EQ(app.popups.shown().size(), 2u) << "reported once";
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    int stored = 0;
    GetCtrlVal(panels.meas, MEAS_memanz, &stored);
    // The live view kept counting during those polls, so the failed recording did not hold it up.
    EXPECT_EQ(stored, 2);
}

TEST_F(Recording, LoadMemoryShowsTheWholeShapeOfALongRun)
{
    start();
    const std::string path = dir.filePath("long.csv").toStdString();
    {
        RunRecorder recorder;
        ASSERT_TRUE(recorder.start(currentLink(), path, "COM7"));
        for (int i = 0; i < 30000; ++i)
            recorder.sample(i == 25000 ? 3 : 1000 - i / 40, 10, 2, 1);
    }
    app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
    app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, path);
    app.chooseMenu(MENUBAR_FILE_ITEM1);
    app.popups.verify();
    EXPECT_EQ(live.curveCount, kCurveCapacity);
    EXPECT_TRUE(live.onlinePlotStopped);
    std::vector<int> points;
    GetStripChartPoints(panels.meas, MEAS_STRIPCHART, points);
    ASSERT_EQ(points.size(), size_t(kCurveCapacity));
    EXPECT_EQ(points.front(), 1000);
    EXPECT_EQ(*std::min_element(points.begin(), points.end()), 3) << "the one-sample dip is shown";
    EXPECT_EQ(points.back(), 1000 - 29999 / 40);
    int perScreen = 0;
    GetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, &perScreen);
    EXPECT_GE(perScreen, kCurveCapacity) << "the whole run on one screen";
}

// A run is named after the controller connected when it starts, not the one the
// program started with.
TEST_F(Recording, ARunNamesTheControllerConnectedNow)
{
    start();
    SimOptions options;
    options.tcpPort = 0;
    Simulator other(options);
    ASSERT_TRUE(other.start()) << other.error();
    Connection connection(currentLink());
    connection.close();
    ASSERT_EQ(connection.open({LinkChoice::Tcp, 0, "127.0.0.1", unsigned(other.tcpPort())}), 0);
    app.chooseMenu(MENUBAR_RECORD_START);
    polls(2);
    app.chooseMenu(MENUBAR_RECORD_STOP);
    ASSERT_EQ(files().size(), 1);
    EXPECT_TRUE(files()[0].startsWith("127.0.0.1_")) << files()[0].toStdString();
    const auto recorded = run(files()[0]);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->controller, "127.0.0.1");
    EXPECT_GE(recorded->samples.size(), 1u);
}

// A loaded run sets the scale controls it was recorded with, so a later Save
// memory labels the curve with them.
TEST_F(Recording, LoadedRunSetsTheScaleItWasRecordedWith)
{
    start();
    // The two values differ for each control. The first is set before recording and the second
    // before loading, so a load that left the controls alone would show the second: 100 instead of
    // 1200 for MEAS_druckanz.
    const struct {
        int control;
        int recorded;
        int later;
    } scale[] = {{MEAS_druckanz, 1200, 100}, {MEAS_intervall, 5, 2}, {MEAS_zeit, 30, 10}};
    for (const auto &s : scale)
        SetCtrlVal(panels.meas, s.control, s.recorded);
    app.chooseMenu(MENUBAR_RECORD_START);
    polls(3);
    app.chooseMenu(MENUBAR_RECORD_STOP);
    ASSERT_EQ(files().size(), 1);
    for (const auto &s : scale)
        SetCtrlVal(panels.meas, s.control, s.later);

    app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
    app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED,
                      dir.filePath(files()[0]).toStdString());
    app.chooseMenu(MENUBAR_FILE_ITEM1);
    app.popups.verify();
    for (const auto &s : scale) {
        int value = 0;
        GetCtrlVal(panels.meas, s.control, &value);
        EXPECT_EQ(value, s.recorded) << s.control;
    }
}

// A fresh account may have no documents folder: the first recording makes it.
TEST_F(Recording, MissingDocumentsFolderIsMadeForTheFirstRecording)
{
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    // Set before the program starts. Qt may take the documents folder from a file in the
    // configuration folder, so that is moved too; with nothing there, Qt falls back to Documents
    // in the home folder.
    app.env.set("HOME", home.toStdString());
    app.env.set("XDG_CONFIG_HOME", (home + "/.config").toStdString());
    const QString documents = home + "/Documents";
    ASSERT_EQ(QString::fromStdString(recordingFolder()), documents);
    // The test would prove nothing if the folder were there already.
    ASSERT_FALSE(QDir(documents).exists());

    start(false);
    app.chooseMenu(MENUBAR_RECORD_START);
    polls(1);
    app.chooseMenu(MENUBAR_RECORD_STOP);
    EXPECT_EQ(QDir(documents).entryList({"*.csv"}, QDir::Files).size(), 1);
}

// "Recording folder..." picks a folder; cancelled, it changes nothing.
TEST_F(Recording, FolderIsChosenWithAFolderPicker)
{
    start();
    const QString chosen = dir.filePath("runs");
    ASSERT_TRUE(QDir().mkpath(chosen));
    // The 0 is a cancelled dialog. The second picker must then open at the old folder again, which
    // shows that the cancelled one left no trace.
    app.popups.expect(PopupKind::DirSelect, "Recording folder", dir.path().toStdString(), 0);
    app.chooseMenu(MENUBAR_RECORD_FOLDER);
    EXPECT_EQ(app.registryText(kRecordFolderValue), dir.path().toStdString());

    app.popups.expect(PopupKind::DirSelect, "Recording folder", dir.path().toStdString(), 1, chosen.toStdString());
    app.chooseMenu(MENUBAR_RECORD_FOLDER);
    app.popups.verify();
    EXPECT_EQ(app.registryText(kRecordFolderValue), chosen.toStdString());
    app.chooseMenu(MENUBAR_RECORD_START);
    polls(1);
    app.chooseMenu(MENUBAR_RECORD_STOP);
    EXPECT_EQ(QDir(chosen).entryList({"*.csv"}, QDir::Files).size(), 1);
    // The chosen folder lies inside dir, but files() doesn't look into subfolders, so an empty
    // list means that nothing was written to the old place.
    EXPECT_TRUE(files().isEmpty());
}

// The controller closes the connection during a poll: the program's note holds the
// poll while the user reads it. The loss is dated when the poll went unanswered,
// not when the note was closed.
TEST_F(Recording, LinkLostIsDatedWhenThePollFailedNotWhenItsBoxClosed)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(dir.isValid());
    app.setRegistryText(kRecordFolderValue, dir.path().toStdString());
    const std::string server = app.tcpController();
    ASSERT_EQ(app.start({server}), 0);
    app.chooseMenu(MENUBAR_RECORD_START);
    polls(2);

    int boxes = 0;
    QDateTime shown;
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &) {
        if (++boxes == 1)
            shown = QDateTime::currentDateTimeUtc();
        std::this_thread::sleep_for(1500ms);  // the user reads the note
        return PopupAnswer{};
    });
    app.controller().stop();
    polls(1);
    SetPopupHandler(script);
    ASSERT_GE(boxes, 1) << "the note of the closed connection";
    app.chooseMenu(MENUBAR_RECORD_STOP);

    const auto recorded = run(files().value(0));
    ASSERT_TRUE(recorded);
    ASSERT_EQ(eventTexts(*recorded), std::vector<std::string>{"link lost"});
    ASSERT_FALSE(recorded->samples.empty());
    const double lastPoll = recorded->samples.back().seconds;
    EXPECT_GE(recorded->events[0].seconds, lastPoll);
    // Dated before the note came up, by the run's own start time.
    const QDateTime started = QDateTime::fromString(QString::fromStdString(recorded->started), Qt::ISODateWithMs);
    ASSERT_TRUE(started.isValid()) << recorded->started;
    EXPECT_LE(started.addMSecs(qint64(recorded->events[0].seconds * 1000)), shown)
        << "dated after the note was shown";
}
