// The Record menu, driven through the whole program against the simulator.
#include "app/live_view.h"
#include "app/panels.h"
#include "app/run_recording.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/run_record.h"
#include "support/app_harness.h"
#include "ui/strip_chart.h"
#include "ui/ui.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {
constexpr int kPort = 7;
constexpr char kSiteConfig[] =
    "[access]\nAdminCode=63427\nAdminCodeNoFactoryRead=41327\n"
    "[password]\nTransformMultiplier=0x9E3779B1\nTransformAddend=0x2545F491\n";

std::vector<uint8_t> floatBytes(float value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<std::string> eventTexts(const RecordedRun &run)
{
    std::vector<std::string> texts;
    for (const RunEvent &event : run.events)
        texts.push_back(event.text);
    return texts;
}

class Recording : public ::testing::Test {
protected:
    void start()
    {
        ASSERT_TRUE(dir.isValid());
        app.writeSiteConfig(kSiteConfig);
        app.setRegistryNumber("ComMode", 1);
        app.setRegistryNumber("ComPort", kPort);
        app.setRegistryText(kRecordFolderValue, dir.path().toStdString());
        app.serialController(kPort);
        ASSERT_EQ(app.start(), 0);
    }
    Simulator &sim() { return app.controller(); }
    void pressure(float mbar) { sim().setReplyOverride(kCmdReadPressure, floatBytes(mbar)); }
    void systemState(uint8_t state) { sim().setReplyOverride(kCmdReadSystemState, {state}); }
    void polls(int count) { app.tick(panels.meas, MEAS_TIMER, count * 5); }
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
    QStringList files() const { return QDir(dir.path()).entryList({"*.csv"}, QDir::Files); }
    std::optional<RecordedRun> run(const QString &name) const
    {
        std::ifstream in(dir.filePath(name).toStdString(), std::ios::binary);
        return readRunRecord(in);
    }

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
    ASSERT_EQ(recorded->samples.size(), 6u);
    EXPECT_EQ(recorded->samples[0].pressure, 900);
    EXPECT_EQ(recorded->samples[0].mode, 0);
    EXPECT_EQ(recorded->samples[3].pressure, 450.5);
    EXPECT_EQ(recorded->samples[3].mode, 2);
    EXPECT_EQ(recorded->samples[3].state, 2);
    EXPECT_EQ(recorded->samples[5].mode, 0);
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
    systemState(0);  // the run ends at the controller
    polls(2);
    EXPECT_TRUE(app.menuDimmed(MENUBAR_RECORD_STOP)) << "the recording ended with the run";
    ASSERT_EQ(files().size(), 1);
    const auto recorded = run(files()[0]);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->samples.size(), 3u);
    EXPECT_EQ(eventTexts(*recorded), (std::vector<std::string>{"mode start 1", "mode end"}));

    ASSERT_EQ(app.restart(), 0);
    int checked = 0;
    GetMenuBarAttribute(panels.menuBar, MENUBAR_RECORD_MODERUNS, ATTR_CHECKED, &checked);
    EXPECT_EQ(checked, 1);
}

TEST_F(Recording, SetpointVentAndLinkEventsAreMarked)
{
    start();
    app.chooseMenu(MENUBAR_RECORD_START);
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
    sim().setFaults(SimFaults{});
    ASSERT_TRUE(app.waitForLink());
    polls(1);
    app.chooseMenu(MENUBAR_RECORD_STOP);
    const auto recorded = run(files().value(0));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(eventTexts(*recorded), (std::vector<std::string>{"setpoint to actual", "link lost", "link back"}));
}

TEST_F(Recording, UnwritableFolderIsReportedOnceAndTheLiveViewGoesOn)
{
    start();
    const std::string notAFolder = dir.filePath("plain-file").toStdString();
    std::ofstream(notAFolder) << "x";
    app.popups.expect(PopupKind::Prompt, "Recording folder", "Folder for recorded runs (now " + dir.path().toStdString() + "):",
                      1, notAFolder);
    app.chooseMenu(MENUBAR_RECORD_FOLDER);
    EXPECT_EQ(app.registryText(kRecordFolderValue), notAFolder);
    app.popups.expectMessage("Error", "Can't create a recording in " + notAFolder + ": Not a directory");
    app.chooseMenu(MENUBAR_RECORD_START);
    app.popups.verify();
    EXPECT_FALSE(app.menuDimmed(MENUBAR_RECORD_START));
    pressure(300);
    polls(4);
    EXPECT_EQ(app.popups.shown().size(), 2u) << "reported once";
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    int stored = 0;
    GetCtrlVal(panels.meas, MEAS_memanz, &stored);
    EXPECT_EQ(stored, 2);
}

TEST_F(Recording, LoadMemoryShowsTheWholeShapeOfALongRun)
{
    start();
    const std::string path = dir.filePath("long.csv").toStdString();
    {
        RunRecorder recorder;
        ASSERT_TRUE(recorder.start(path, "COM7"));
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
