// The live view and the curve memory, driven through the real widgets against the simulator.

#include "app/current_link.h"
#include "app/curve_memory.h"
#include "app/device_info.h"
#include "app/live_view.h"
#include "app/settings_editor.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/records.h"
#include "device/run_record.h"
#include "link/link.h"
#include "support/app_harness.h"
#include "support/file_faults.h"
#include "support/refused_files.h"
#include "support/log_samples.h"
#include "ui/strip_chart.h"
#include "ui/strip_chart_widget.h"
#include "ui/ui.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMouseEvent>

#include "app/curve_file.h"
#include "app/curve_memory.h"
#include "app/working_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The serial port shared by the whole suite: the registry's ComPort, the simulated controller and
// the "COM7" expected in the printed header all stand on this one number.
constexpr int kPort = 7;
// The text ends with a line break, so that a further section such as "[print]" can be appended to
// it as it is by start().
constexpr char kSiteConfig[] =
    "[access]\nAdminCode=63427\nAdminCodeNoFactoryRead=41327\n"
    "[password]\nTransformMultiplier=0x9E3779B1\nTransformAddend=0x2545F491\n";

std::vector<uint8_t> floatBytes(float value)
{
    // The reply carries the value as the four bytes of the float as they lie in memory. memcpy
    // copies them without reading the float through a pointer of another type.
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Payloads of the requests with this command code, oldest first.
std::vector<std::vector<uint8_t>> payloads(const Simulator &sim, uint16_t cmd)
{
    // A request frame is read here by fixed places: bytes 3 and 4 hold the command and bytes 5 and
    // 6 the payload length, low byte first in both, and the payload starts at byte 7. Frames
    // shorter than seven bytes have no such header and are passed over.
    std::vector<std::vector<uint8_t>> found;
    for (const std::vector<uint8_t> &frame : sim.requests())
        if (frame.size() >= 7 && (frame[3] | frame[4] << 8) == cmd) {
            // The frame's own length field decides where the payload ends, so whatever follows it
            // stays out. With 2 and 0 in bytes 5 and 6 the length is 2, and bytes 7 and 8 are
            // copied.
            const size_t length = size_t(frame[5] | frame[6] << 8);
            found.emplace_back(frame.begin() + 7, frame.begin() + 7 + long(length));
        }
    return found;
}

// Setpoint steps sent, in order.
std::vector<int> setpointSteps(const Simulator &sim)
{
    std::vector<int> steps;
    // The two payload bytes are joined low byte first and cast to int16_t, which keeps the sign of
    // a step down: FF FF is 65535 as an unsigned number and becomes -1.
    for (const auto &payload : payloads(sim, kCmdSetSetpoint))
        steps.push_back(int16_t(payload[0] | payload[1] << 8));
    return steps;
}

std::string text(int control)
{
    // For controls of the live view whose value is text, such as the pressure display. Controls
    // that hold a whole number are read with number(), because GetCtrlVal takes a different kind
    // of variable for each.
    std::string value;
    GetCtrlVal(panels.meas, control, value);
    return value;
}

int number(int control)
{
    int value = 0;
    GetCtrlVal(panels.meas, control, &value);
    return value;
}

std::vector<int> chartPoints()
{
    std::vector<int> points;
    GetStripChartPoints(panels.meas, MEAS_STRIPCHART, points);
    return points;
}

// The left mouse button pressed or released at pos, as the window system delivers it.
void mouse(QWidget *widget, QEvent::Type type, QPoint pos)
{
    // Qt reports the buttons held after the event: a press counts the left button in, a release no
    // longer does. An event of another type gets no held button here, which is why doubleClick
    // builds its own.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The mouse moved to pos with no button held.
void hover(QWidget *widget, QPoint pos)
{
    // A move names no button as its cause and none as held. With the left button held it would be
    // a drag, as drag() sends it, and not a plain move.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The cast gives null when the control is not drawn as a push button, so this serves only controls
// such as UP and AIR.
QPushButton *button(int control) { return qobject_cast<QPushButton *>(ControlWidget(panels.meas, control)); }

// Runs the program against a simulated serial controller, with a fresh harness and folder for each
// test. A test calls start() first, sets the controller's replies with pressure() and
// systemState(), lets time pass with polls(), and then reads the widgets, the shared curve memory
// in live, or the requests the simulator received.
class LiveView : public ::testing::Test {
protected:
    void start(const std::string &extraConfig = {})
    {
        // The site file, the registry and the controller have to be in place before app.start(),
        // which opens the link from them. The extra text goes behind the common sections and so
        // has to begin with a section line of its own.
        app.writeSiteConfig(std::string(kSiteConfig) + extraConfig);
        app.setRegistryNumber("ComMode", 1);
        app.setRegistryNumber("ComPort", kPort);
        app.serialController(kPort);
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but runs on.
        ASSERT_EQ(app.start(), 0);
    }
    Simulator &sim() { return app.controller(); }
    // The reply stays in force until it is replaced, so one call serves any number of polls:
    // pressure(1013) followed by polls(3) gives three points of 1013.
    void pressure(float mbar) { sim().setReplyOverride(kCmdReadPressure, floatBytes(mbar)); }
    void systemState(uint8_t state) { sim().setReplyOverride(kCmdReadSystemState, {state}); }
    // The live view reads the pressure on every fifth tick of its timer, and each reading stands
    // for half a second. polls(2) is therefore ten ticks or one second, which gives two chart
    // points and, at the default interval of 1 s, one sample in the memory.
    void polls(int count) { app.tick(panels.meas, MEAS_TIMER, count * 5); }
    std::string path(const char *name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

    void saveTo(const std::string &file)
    {
        // The boxes are queued before the menu is chosen, because the menu call runs through them
        // at once and returns only when the save is over. verify() then fails if one of them never
        // came.
        app.popups.expect(PopupKind::FileSelect, "Save memory values", "*.lst", VAL_NEW_FILE_SELECTED, file);
        // A spreadsheet file cannot be loaded again; saving says so.
        if (QString::fromStdString(file).endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            app.popups.expectMessage("Message", "The memory was saved as CSV, for spreadsheets.\n"
                                                "Load memory reads .lst files and recorded runs, not this "
                                                "file: save as .lst to load it again.\n" + file);
        app.chooseMenu(MENUBAR_FILE_MEMSAVE);
        app.popups.verify();
    }
    void loadFrom(const std::string &file, const char *expectedError = nullptr)
    {
        // The question whether to stop the online graph comes before the file choice on each load
        // over an open link, also when an earlier load has already stopped the graph. Without a
        // link it is not asked, so this helper does not fit that case.
        app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
        app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, file);
        // Null means that the load has to succeed without any box. Otherwise the text must be the
        // whole message, and it comes after the file was chosen.
        if (expectedError)
            app.popups.expectMessage("Error", expectedError);
        app.chooseMenu(MENUBAR_FILE_ITEM1);
        app.popups.verify();
    }

    // Declared before app and so destroyed after it: the program is gone before the folder with
    // its files is removed.
    QTemporaryDir dir;
    AppHarness app;
};

TEST_F(LiveView, DefaultsGive241PointsAndOneSamplePerSecond)
{
    start();
    int points = 0;
    double seconds = 0;
    GetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, &points);
    GetStripChartSecondsPerPoint(panels.meas, MEAS_STRIPCHART, &seconds);
    // Two minutes at half a second a point are 240 steps, and one more point closes the range: 2 *
    // 60 / 0.5 + 1 = 241.
    EXPECT_EQ(points, 241);
    EXPECT_EQ(seconds, 0.5);
    EXPECT_EQ(number(MEAS_intervall), 1);
    EXPECT_EQ(number(MEAS_zeit), 2);
    ASSERT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    pressure(500);
    // Four ticks are one short of a poll. They still count for the next one, so after the twenty
    // ticks that follow, polls have happened on ticks 5, 10, 15 and 20 of 24.
    app.tick(panels.meas, MEAS_TIMER, 4);
    EXPECT_TRUE(chartPoints().empty()) << "no poll before the fifth tick";
    polls(4);  // two seconds
    EXPECT_EQ(chartPoints().size(), 4u);
    // Four polls are two seconds, and at an interval of 1 s only every second poll goes into the
    // memory, while the chart takes all four.
    EXPECT_EQ(number(MEAS_memanz), 2);
}

TEST_F(LiveView, PressureShowsRoundedAndStoresTruncated)
{
    start();
    // A value whose rounded and truncated forms differ: 999.6 is shown as 1000 but goes into the
    // chart and the memory as 999.
    pressure(999.6f);
    polls(2);
    EXPECT_EQ(text(MEAS_Druck), "1000");
    std::string onCalibration;
    GetCtrlVal(panels.cal, CAL_Druck, onCalibration);
    EXPECT_EQ(onCalibration, "1000") << "the calibration view shows the live pressure too";
    EXPECT_EQ(chartPoints(), (std::vector<int>{999, 999}));
    // This has to be an ASSERT, since the next line reads the first sample, which means something
    // only if one was stored.
    ASSERT_EQ(live.curveCount, 1);
    EXPECT_EQ(live.curveMem[0], 999);
}

TEST_F(LiveView, IntervallFiveStoresEveryTenPolls)
{
    start();
    pressure(100);
    // SetCtrlVal only changes what the control holds; the commit then runs the control's callback,
    // as a user's entry would.
    SetCtrlVal(panels.meas, MEAS_intervall, 5);
    app.commit(panels.meas, MEAS_intervall);
    // Five seconds are ten polls of half a second, so thirty polls store 30 / 10 = 3 samples.
    polls(30);
    EXPECT_EQ(number(MEAS_memanz), 3);
}

TEST_F(LiveView, ZeitAndDruckanzScaleTheChart)
{
    start();
    SetCtrlVal(panels.meas, MEAS_zeit, 600);
    app.commit(panels.meas, MEAS_zeit);
    SetCtrlVal(panels.meas, MEAS_druckanz, 500);
    app.commit(panels.meas, MEAS_druckanz);
    int points = 0;
    // The starting values of -1 cannot pass for the expected 0 and 500, so a call that leaves them
    // unset is noticed.
    double low = -1, high = -1;
    GetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, &points);
    GetStripChartYRange(panels.meas, MEAS_STRIPCHART, &low, &high);
    // The range is in minutes: 600 * 60 / 0.5 + 1 = 72001 points.
    EXPECT_EQ(points, 72001);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 500);
}

TEST_F(LiveView, StartWhileRunningStops)
{
    start();
    // State 2 is a controller that is already running. Start then acts as a stop: it sends mode 0,
    // and the 3 chosen on the panel is not sent at all.
    systemState(2);
    SetCtrlVal(panels.meas, MEAS_Mode, 3);
    app.commit(panels.meas, MEAS_Start);
    const auto modes = payloads(sim(), kCmdSetMode);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], std::vector<uint8_t>{0});
    EXPECT_EQ(live.activeMode, 0);
}

TEST_F(LiveView, HeldUpForTwelveSecondsStepsOneThenTen)
{
    start();
    systemState(1);
    // An empty payload is answer enough for a setpoint step; the test looks only at the requests
    // that were sent.
    sim().setReplyOverride(kCmdSetSetpoint, {});
    live.activeMode = 1;  // a mode started from this panel
    QPushButton *up = button(MEAS_UP);
    // The button gets a known size, so that the point 40, 15 used for the press and the release is
    // surely its middle.
    up->resize(80, 30);
    mouse(up, QEvent::MouseButtonPress, QPoint(40, 15));
    app.tick(panels.meas, MEAS_TIMER, 120);
    mouse(up, QEvent::MouseButtonRelease, QPoint(40, 15));
    // The release itself is followed by one more tick, on which the hold counter has gone back to
    // 0 and no further step is sent.
    app.tick(panels.meas, MEAS_TIMER, 1);
    EXPECT_EQ(live.holdTicks, 0);
    // The press steps by 1 at once and the first ten ticks, 0 to 9, add nothing, so that a short
    // click gives a single step. From tick 10 each tick steps by 1, and from tick 100 by 10. That
    // makes 1 + 90 + 20 = 111 requests.
    std::vector<int> expected{1};                  // the press itself
    expected.insert(expected.end(), 90, 1);        // ticks 10..99 of the hold
    expected.insert(expected.end(), 20, 10);       // ticks 100..119
    EXPECT_EQ(setpointSteps(sim()), expected);
}

TEST_F(LiveView, ValuesBeyondTheAxisArePinnedAtItsEdge)
{
    start();
    auto *chart = qobject_cast<StripChart *>(ControlWidget(panels.meas, MEAS_STRIPCHART));
    // 1013 lies above the default axis end of 1000. Only the drawing is limited to the axis; the
    // stored points keep 1013, which is why a longer axis can show them in their true place later.
    pressure(1013);
    polls(3);
    double low = 0, high = 0;
    GetStripChartYRange(panels.meas, MEAS_STRIPCHART, &low, &high);
    EXPECT_EQ(high, 1000) << "the axis stays as set";
    EXPECT_EQ(chartPoints(), (std::vector<int>{1013, 1013, 1013})) << "the values stay as measured";
    // Each entry is a pair of the time and the pressure at which the point is drawn, so second is
    // the edge value and not the measured one.
    const auto pinned = chart->offScalePoints();
    ASSERT_EQ(pinned.size(), 3u) << "drawn at the top edge, marked off the scale";
    EXPECT_EQ(pinned[2].second, 1000);
    SetCtrlVal(panels.meas, MEAS_druckanz, 1100);
    app.commit(panels.meas, MEAS_druckanz);
    EXPECT_TRUE(chart->offScalePoints().empty()) << "on the scale once it reaches 1100";
    SetCtrlVal(panels.meas, MEAS_druckanz, 500);
    app.commit(panels.meas, MEAS_druckanz);
    // The marks are worked out anew from the stored values on each change of the axis: none at
    // 1100, all three again at 500.
    EXPECT_EQ(chart->offScalePoints().size(), 3u);
}

TEST_F(LiveView, AQuickSecondClickStepsAgain)
{
    start();
    systemState(1);
    sim().setReplyOverride(kCmdSetSetpoint, {});
    // The first press and the double-click event must each send one step. A button that listened
    // to plain presses only would lose every second step of someone clicking fast.
    QPushButton *up = button(MEAS_UP);
    const QPoint inside = up->rect().center();
    mouse(up, QEvent::MouseButtonPress, inside);
    mouse(up, QEvent::MouseButtonRelease, inside);
    // The window system reports the second press of a quick pair as a double click.
    mouse(up, QEvent::MouseButtonDblClick, inside);
    mouse(up, QEvent::MouseButtonRelease, inside);
    EXPECT_EQ(setpointSteps(sim()), (std::vector<int>{1, 1}));
}

TEST_F(LiveView, ABoxThatOpensWhileUpIsHeldEndsTheHold)
{
    start();
    systemState(1);
    sim().setReplyOverride(kCmdSetSetpoint, {});
    live.activeMode = 1;
    QPushButton *up = button(MEAS_UP);
    // The window has to be on the screen, or the modal box would have nothing to take the input
    // away from.
    up->window()->show();
    mouse(up, QEvent::MouseButtonPress, up->rect().center());
    {
        // A modal box opens; the release goes to it, not to the button.
        QDialog box(up->window());
        // While a modal box is open its parent window gets no mouse input, so the button never
        // sees the release that would normally end the hold.
        box.setModal(true);
        box.show();
        // Lets Qt deliver the events that come with the opening box, before the release is sent to
        // the box.
        QApplication::processEvents();
        mouse(&box, QEvent::MouseButtonRelease, box.rect().center());
    }
    QApplication::processEvents();
    // Thirty ticks reach well past the tenth, where a hold begins to repeat. If it were still on,
    // ticks 10 to 29 would add twenty steps.
    app.tick(panels.meas, MEAS_TIMER, 30);
    EXPECT_EQ(setpointSteps(sim()), (std::vector<int>{1})) << "only the press itself";
    EXPECT_EQ(live.holdTicks, 0);
}

TEST_F(LiveView, AirTogglesWhenIdleAndHoldsWhileRunning)
{
    start();
    // Set directly in the working record, which the AIR button consults before it sends anything.
    workingSettings.allowVent = 1;
    systemState(0);
    app.commit(panels.meas, MEAS_AIR);
    // The controller now reports the 4 in its I/O state, so the same click that switched the
    // output on switches it off. The toggle follows what the controller says and not what the
    // program sent last.
    sim().setReplyOverride(kCmdReadIoState, {0, 0, 0, 0, 0, 4, 0, 0});
    app.commit(panels.meas, MEAS_AIR);
    auto outputs = payloads(sim(), kCmdSetOutputs);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], (std::vector<uint8_t>{4, 4}));
    EXPECT_EQ(outputs[1], (std::vector<uint8_t>{4, 0}));

    // Forgets the two requests of the idle case, so that the counts below start from zero.
    sim().clearRequests();
    systemState(1);
    QPushButton *air = button(MEAS_AIR);
    // While a mode runs, the press and the release matter one by one, so the real mouse events are
    // sent here where the idle case could use a commit. The output must be on right after the
    // press and go off with the release.
    mouse(air, QEvent::MouseButtonPress, air->rect().center());
    ASSERT_EQ(payloads(sim(), kCmdSetOutputs).size(), 1u);
    EXPECT_EQ(payloads(sim(), kCmdSetOutputs)[0], (std::vector<uint8_t>{4, 4}));
    mouse(air, QEvent::MouseButtonRelease, air->rect().center());
    outputs = payloads(sim(), kCmdSetOutputs);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1], (std::vector<uint8_t>{4, 0}));
}

TEST_F(LiveView, AirWithoutAllowVentSendsNothing)
{
    start();
    workingSettings.allowVent = 0;
    // The message is expected before the click, and the request list is checked afterwards: the
    // refusal happens in the program, and the controller hears nothing of it.
    app.popups.expectMessage("Message", "Vent not allowed!");
    app.commit(panels.meas, MEAS_AIR);
    app.popups.verify();
    EXPECT_TRUE(payloads(sim(), kCmdSetOutputs).empty());
}

TEST_F(LiveView, SaveClearLoadGivesTheSameCurveAndScale)
{
    start();
    SetCtrlVal(panels.meas, MEAS_zeit, 7);
    SetCtrlVal(panels.meas, MEAS_druckanz, 800);
    // One second at each pressure stores one sample each, cut to whole numbers: 900, 512 and 20.
    for (float mbar : {900.f, 512.7f, 20.f})
        pressure(mbar), polls(2);
    const std::string file = path("curve.lst");
    saveTo(file);
    const int saved = number(MEAS_memanz);
    ASSERT_EQ(saved, 3);
    app.commit(panels.meas, MEAS_clear);
    EXPECT_EQ(number(MEAS_memanz), 0);
    // The scale is put back to other values, so that the 7 and 800 found after the load can only
    // have come from the file.
    SetCtrlVal(panels.meas, MEAS_zeit, 2);
    SetCtrlVal(panels.meas, MEAS_druckanz, 1000);
    loadFrom(file);
    EXPECT_EQ(number(MEAS_memanz), 3);
    EXPECT_EQ(std::vector<int>(live.curveMem, live.curveMem + 3), (std::vector<int>{900, 512, 20}));
    // The chart holds one point for each loaded sample, not the two for each that the live view
    // drew while recording.
    EXPECT_EQ(chartPoints(), (std::vector<int>{900, 512, 20}));
    EXPECT_EQ(number(MEAS_zeit), 7);
    EXPECT_EQ(number(MEAS_druckanz), 800);
    EXPECT_EQ(number(MEAS_intervall), 1);
    EXPECT_TRUE(live.onlinePlotStopped);

    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string lines = content.str();
    // Only the start of the first line is compared, because a date that changes from run to run
    // follows it.
    EXPECT_EQ(lines.substr(0, 8), "TRM217  ");
    // The scale line holds the pressure range, the saving interval and the time range in this
    // order, here 800, 1 and 7.
    EXPECT_NE(lines.find("\nPressure unit: mbar\nScale: 800 1 7\nIndex\tvalue\n   0\t 900\n   1\t 512\n   2\t  20\n"),
              std::string::npos);
}

TEST_F(LiveView, LiveSamplesStayOutOfALoadedCurve)
{
    start();
    for (float mbar : {900.f, 600.f, 300.f})
        pressure(mbar), polls(2);
    const std::string file = path("run.lst");
    saveTo(file);
    loadFrom(file);
    // The polling goes on behind the loaded curve. Ten polls would store five samples of 50, and
    // not one of them may reach the memory or the chart.
    pressure(50);
    polls(10);
    EXPECT_EQ(number(MEAS_memanz), 3);
    EXPECT_EQ(std::vector<int>(live.curveMem, live.curveMem + live.curveCount), (std::vector<int>{900, 600, 300}));
    EXPECT_EQ(chartPoints(), (std::vector<int>{900, 600, 300}));
    const std::string again = path("again.lst");
    saveTo(again);
    std::ifstream in(again, std::ios::binary);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    // Four header lines, the first of them with the date, and then one line for each of the three
    // samples.
    EXPECT_EQ(lines, 4 + 3) << "the saved curve is the loaded one alone";

    // A mode start gives the chart and the memory back to the live view.
    systemState(0);
    SetCtrlVal(panels.meas, MEAS_Mode, 2);
    // Start asks for the user password before the mode is sent, since this test has not been
    // granted the level yet.
    app.popups.expect(PopupKind::Prompt, "Authentication required", "User password:", 1, "1234");
    app.commit(panels.meas, MEAS_Start);
    app.popups.verify();
    EXPECT_FALSE(live.onlinePlotStopped);
    EXPECT_EQ(number(MEAS_memanz), 0) << "the run that starts is stored alone";
    polls(2);
    EXPECT_EQ(number(MEAS_memanz), 1);
    // The only sample is the 50 measured after the start; nothing of the loaded 900, 600 and 300
    // is left.
    EXPECT_EQ(std::vector<int>(live.curveMem, live.curveMem + live.curveCount), (std::vector<int>{50}));
}

// Live samples around a loaded curve: a curve loaded onto the stopped graph is shown
// alone until Clear or a mode start; once it is cleared, or when no curve was
// loaded, the live samples are stored again. With no link there is no graph to
// stop: the live view, once a link is open, goes on after the loaded samples. A
// mode start leaves the memory to the run it starts.
TEST(LoadedCurve, LiveSamplesAroundIt)
{
    QTemporaryDir dir;
    enum Kind { kYesThenCancel, kClearOnALoadedChart, kLoadWithNoLink, kLoadWithNoLinkThenStart, kLoadThenStart };
    struct Case {
        const char *name;
        Kind kind;
        std::vector<int> memory;  // after four polls at 50 mbar (two samples)
        std::vector<int> chart;
    };
    // Each case starts with 900 twice on the chart and once in the memory. After Yes the chart
    // stands still, but with the file choice cancelled the memory goes on: 900, 50, 50. Loading
    // without a link leaves the graph running, so live points follow 800 and 400. A later Start
    // then empties only the memory: the chart keeps 2 loaded, 4 earlier and 4 new points. After a
    // load that stopped the graph, Start empties both.
    const Case cases[] = {
        {"Yes then Cancel", kYesThenCancel, {900, 50, 50}, {900, 900}},
        {"Clear on a loaded chart", kClearOnALoadedChart, {50, 50}, {}},
        {"load with no link", kLoadWithNoLink, {800, 400, 50, 50}, {800, 400, 50, 50, 50, 50}},
        {"load with no link, then Start", kLoadWithNoLinkThenStart, {50, 50}, {800, 400, 50, 50, 50, 50, 50, 50, 50, 50}},
        {"load then Start", kLoadThenStart, {50, 50}, {50, 50, 50, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new program for each case, so that no stopped graph, granted password level or curve
        // carries over to the next.
        AppHarness app;
        app.writeSiteConfig(kSiteConfig);
        app.setRegistryNumber("ComMode", 1);
        app.setRegistryNumber("ComPort", kPort);
        Simulator &sim = app.serialController(kPort);
        ASSERT_EQ(app.start(), 0);
        auto polls = [&](int count) { app.tick(panels.meas, MEAS_TIMER, count * 5); };
        sim.setReplyOverride(kCmdReadPressure, floatBytes(900));
        polls(2);
        ASSERT_EQ(live.curveCount, 1);
        const std::string file = dir.filePath("loaded.lst").toStdString();
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before the program opens it.
        std::ofstream(file, std::ios::binary) << "TRM217  01.02.2026; 10:11:5\nPressure unit: mbar\nScale: 1000 1 2\n"
                                                 "Index\tvalue\n   0\t 800\n   1\t 400\n";
        auto load = [&](bool withLink) {
            Link none;
            std::optional<LinkStandIn> hidden;
            if (withLink)
                app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
            else
                hidden.emplace(none);
            app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, file);
            app.chooseMenu(MENUBAR_FILE_ITEM1);
            app.popups.verify();
        };
        auto startMode = [&] {
            sim.setReplyOverride(kCmdReadSystemState, {0});
            SetCtrlVal(panels.meas, MEAS_Mode, 2);
            app.popups.expect(PopupKind::Prompt, "Authentication required", "User password:", 1, "1234");
            app.commit(panels.meas, MEAS_Start);
            app.popups.verify();
        };
        // From here on the controller answers 50, which tells the live samples from the 900
        // measured before and from the 800 and 400 of the file.
        sim.setReplyOverride(kCmdReadPressure, floatBytes(50));
        switch (c.kind) {
        case kYesThenCancel:
            // The question is answered Yes but no file is chosen: the graph is stopped although
            // nothing was loaded.
            app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
            app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_NO_FILE_SELECTED);
            app.chooseMenu(MENUBAR_FILE_ITEM1);
            app.popups.verify();
            break;
        case kClearOnALoadedChart:
            load(true);
            app.commit(panels.meas, MEAS_clear);
            break;
        case kLoadWithNoLink:
            load(false);
            break;
        case kLoadWithNoLinkThenStart:
            load(false);
            // Four points and two samples of 50 come before the start. The samples are dropped
            // with the memory, the points stay on the chart.
            polls(4);
            startMode();
            break;
        case kLoadThenStart:
            load(true);
            polls(4);
            EXPECT_EQ(std::vector<int>(live.curveMem, live.curveMem + live.curveCount), (std::vector<int>{800, 400}))
                << "the loaded curve alone";
            startMode();
            break;
        }
        polls(4);
        EXPECT_EQ(std::vector<int>(live.curveMem, live.curveMem + live.curveCount), c.memory);
        EXPECT_EQ(number(MEAS_memanz), int(c.memory.size()));
        EXPECT_EQ(chartPoints(), c.chart);
    }
}

TEST_F(LiveView, HeaderOnlyLoadsEmptyAndLongFilesLoadTenThousand)
{
    start();
    // These header lines end in a carriage return and a line feed, unlike those the program writes
    // itself, so the reader has to accept both.
    const std::string header = "TRM217  01.02.2026; 10:11:5\r\nPressure unit: mbar\r\nScale: 1000 2 3\r\nIndex\tvalue\r\n";
    const std::string empty = path("empty.lst");
    std::ofstream(empty, std::ios::binary) << header;
    pressure(300);
    polls(2);
    loadFrom(empty);
    // A file without samples is a valid empty curve: it replaces the sample stored before and
    // gives no error.
    EXPECT_EQ(number(MEAS_memanz), 0);
    EXPECT_TRUE(chartPoints().empty());

    const std::string full = path("full.lst");
    {
        // The block closes the stream, and so writes out its last buffer, before the file is
        // loaded.
        std::ofstream out(full, std::ios::binary);
        out << header;
        // Only every seventh line has an index and a tab in front; the others are a bare number.
        // That is not the layout of a curve file, so the load is refused.
        for (int i = 0; i <= 10000; ++i)
            out << (i % 7 == 0 ? "   0\t  " : "") << i % 1000 << "\n";
    }
    loadFrom(full, "Can't open the file!");
    // Cuts the refused file back to its header; the block below appends well-formed lines to it.
    std::ofstream(full, std::ios::binary | std::ios::trunc) << header;
    {
        std::ofstream out(full, std::ios::binary | std::ios::app);
        // 10001 lines, one more than the memory takes. The index column only repeats 0 to 9, so
        // the reader cannot depend on a running number there.
        for (int i = 0; i <= 10000; ++i)
            out << "   " << i % 10 << "\t " << i % 1000 << "\n";
    }
    loadFrom(full);
    EXPECT_EQ(number(MEAS_memanz), 10000);
    EXPECT_EQ(live.curveMem[9999], 999);
}

TEST_F(LiveView, MalformedFilesAreRefusedWhole)
{
    start();
    pressure(300);
    polls(4);
    // Four polls have put four points on the chart and two samples in the memory. Both must still
    // be there after each refusal.
    const std::vector<int> before = chartPoints();
    const std::string file = path("bad.lst");
    // The first has a letter for the interval, the second a good sample followed by one that is no
    // number, the third a pressure range of 99999. The second shows that a file is checked to its
    // end before anything of it is taken over.
    const char *const bad[] = {
        "TRM217\nPressure unit: mbar\nScale: 1000 x 3\nIndex\tvalue\n   0\t 100\n",
        "TRM217\nPressure unit: mbar\nScale: 1000 1 3\nIndex\tvalue\n   0\t 100\n   1\tabc\n",
        "TRM217\nPressure unit: mbar\nScale: 99999 1 3\nIndex\tvalue\n",
    };
    for (const char *content : bad) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        loadFrom(file, "Can't open the file!");
        EXPECT_EQ(chartPoints(), before) << content;
        EXPECT_EQ(live.curveCount, 2) << content;
    }
}

TEST_F(LiveView, SaveToACsvNameWritesTimeAndPressureColumns)
{
    start();
    SetCtrlVal(panels.meas, MEAS_intervall, 2);
    app.commit(panels.meas, MEAS_intervall);
    for (float mbar : {900.f, 512.7f})
        pressure(mbar), polls(4);
    // The capital letters are meant: the ending decides on the CSV format whatever its case, and
    // saveTo() expects the same.
    const std::string file = path("run.CSV");
    saveTo(file);
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // An interval of 2 s is four polls, so the samples lie at 0 and 2 seconds, and 512.7 is cut to
    // 512 as in the memory.
    EXPECT_EQ(content.str(), "time_s,pressure_mbar\n0,900\n2,512\n");
}

// The page as pdftoppm renders it, or empty when it could not.
QByteArray printedPage(const QString &pdf, const QString &png)
{
    // With -singlefile the tool adds only ".png" to the name and no page number, which is the name
    // opened below.
    if (QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                                        QStringLiteral("-singlefile"), pdf, png}) != 0)
        return {};
    QFile file(png + QStringLiteral(".png"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a printed page, its header included.
QString printedText(const std::string &pdf)
{
    QProcess text;
    // The dash sends the text to standard output, so no file is left behind. A run that fails or
    // takes longer than 30 seconds gives an empty string.
    text.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
    return text.waitForFinished(30000) && text.exitCode() == 0 ? QString::fromUtf8(text.readAllStandardOutput())
                                                                : QString();
}

TEST_F(LiveView, PrintLeavesTheMouseReadoutOut)
{
    const std::string pdf = path("curve.pdf");
    start("[print]\nCurvePdfFile=" + pdf + "\n");
    for (float mbar : {900.f, 700.f, 500.f})
        pressure(mbar), polls(1);
    auto *chart = qobject_cast<StripChart *>(ControlWidget(panels.meas, MEAS_STRIPCHART));
    ASSERT_NE(chart, nullptr);
    // No poll between the two prints: they must differ by the readout only.
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
    // The chart gets a fixed size and is drawn once, since the pixel places asked for below follow
    // from its layout.
    chart->resize(600, 400);
    chart->replot();
    int prints = 0;
    const auto print = [&] {
        // A print never replaces an earlier PDF, so only the first one gets the configured name.
        // The count runs on over the pairs: curve.pdf and curve-2.pdf, then curve-3.pdf and
        // curve-4.pdf if the pair is repeated.
        const std::string file = ++prints == 1 ? pdf : path(("curve-" + std::to_string(prints) + ".pdf").c_str());
        app.popups.expectMessage("Message", "The curve was printed to the PDF file:\n" + file);
        app.chooseMenu(MENUBAR_FILE_CURVEPRINT);
        app.popups.verify();
        return file;
    };
    // The header names the second of the print: a pair that straddles a second is printed again.
    for (int pair = 0;; ++pair) {
        // Three pairs in a row that straddle a second would point to some other difference in the
        // text, so the test gives up there.
        ASSERT_LT(pair, 3);
        // Takes the readout off the chart before the plain print; in a second round it is still
        // there from the hover before.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        const std::string plainPdf = print();
        hover(chart, QPoint(int(chart->xAxis->coordToPixel(0.5)), int(chart->yAxis->coordToPixel(700))));
        ASSERT_EQ(chart->readout().toStdString(), "0.5 s: 700 mbar");
        const std::string hoveredPdf = print();
        // Equal text means equal header seconds, so the pictures can be compared byte for byte.
        if (printedText(plainPdf) != printedText(hoveredPdf))
            continue;
        const QByteArray plain = printedPage(QString::fromStdString(plainPdf), dir.filePath(QStringLiteral("plain")));
        ASSERT_FALSE(plain.isEmpty());
        EXPECT_EQ(printedPage(QString::fromStdString(hoveredPdf), dir.filePath(QStringLiteral("hovered"))), plain);
        break;
    }
    EXPECT_EQ(chart->readout().toStdString(), "0.5 s: 700 mbar") << "the screen keeps its readout";
}

// A printed curve says when it was printed, from which controller and on which scale.
TEST_F(LiveView, PrintedCurveCarriesItsHeader)
{
    const std::string pdf = path("curve.pdf");
    start("[print]\nCurvePdfFile=" + pdf + "\n");
    for (float mbar : {900.f, 90.f, 9.f})
        pressure(mbar), polls(1);
    qobject_cast<QCheckBox *>(ControlWidget(panels.meas, MEAS_logScale))->click();
    // The times taken before and after enclose the print. They are compared in whole seconds,
    // because the header shows nothing finer.
    const QDateTime before = QDateTime::currentDateTime();
    app.popups.expectMessage("Message", "The curve was printed to the PDF file:\n" + pdf);
    app.chooseMenu(MENUBAR_FILE_CURVEPRINT);
    app.popups.verify();
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList lines = printedText(pdf).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    ASSERT_TRUE(lines[0].startsWith(QStringLiteral("Printed "))) << lines[0].toStdString();
    // The first eight characters are "Printed " with its space; the rest must match the date
    // pattern exactly to be read.
    const QDateTime printed = QDateTime::fromString(lines[0].mid(8), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_GE(printed.toSecsSinceEpoch(), before.toSecsSinceEpoch());
    EXPECT_LE(printed.toSecsSinceEpoch(), after.toSecsSinceEpoch());
    EXPECT_EQ(lines[1].toStdString(), "Controller: COM7, " + controllerVersion());
    EXPECT_NE(controllerVersion().find("TR441"), std::string::npos) << controllerVersion();
    EXPECT_EQ(lines[2].toStdString(),
              "Scale: pressure 0..1000 mbar, logarithmic from 0.1 mbar; time range 2 min; saving interval 1 s");
}

// Each sample lies the interval after the one before that was set when it was stored.
TEST_F(LiveView, CsvTimesFollowTheIntervalOfEachSample)
{
    start();
    SetCtrlVal(panels.meas, MEAS_intervall, 2);
    app.commit(panels.meas, MEAS_intervall);
    for (float mbar : {900.f, 800.f})
        pressure(mbar), polls(4);
    SetCtrlVal(panels.meas, MEAS_intervall, 5);
    app.commit(panels.meas, MEAS_intervall);
    // The new interval applies from this sample on: it lies 5 s after the one at 2 s, so at 7.
    // Working all times out from the last interval would give 0, 5 and 10.
    pressure(700.f), polls(10);
    const std::string file = path("changed.csv");
    saveTo(file);
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "time_s,pressure_mbar\n0,900\n2,800\n7,700\n");
}

// A pressure that is no number or lies beyond any sample gives a defined sample.
TEST_F(LiveView, PressuresBeyondASampleAreStoredLimited)
{
    start();
    // Turning a float that is no number, or too large for an int, into an int is undefined in C++,
    // so the limits have to be applied before the conversion. Ordinary values are cut towards
    // zero: -0.9 gives 0 and 12345.7 gives 12345.
    const struct {
        float mbar;
        int stored;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), kSampleMax},
        {-std::numeric_limits<float>::infinity(), kSampleMin},
        {3e9f, kSampleMax},
        {-3e9f, kSampleMin},
        {-0.9f, 0},
        {12345.7f, 12345},
    };
    for (const auto &c : cases) {
        const int before = live.curveCount;
        // Two polls store exactly one sample, so the place noted in before is the one this
        // pressure lands in.
        pressure(c.mbar), polls(2);
        ASSERT_EQ(live.curveCount, before + 1);
        EXPECT_EQ(live.curveMem[before], c.stored) << c.mbar;
        EXPECT_EQ(chartPoints().back(), c.stored) << c.mbar;
    }
}

// The writer's fields are a minimum width: values of five or more characters load back.
TEST_F(LiveView, WideValuesLoadBack)
{
    start();
    for (float mbar : {-1000.f, 12345.f, 999.f, -99999.f})
        pressure(mbar), polls(2);
    const std::string file = path("wide.lst");
    saveTo(file);
    // Empties the memory through the callback itself, so that the four values checked below can
    // only come from the file.
    MemClearCallback(panels.meas, MEAS_clear, EVENT_COMMIT, nullptr, 0, 0);
    loadFrom(file);
    ASSERT_EQ(live.curveCount, 4);
    EXPECT_EQ(std::vector<int>(live.curveMem, live.curveMem + 4), (std::vector<int>{-1000, 12345, 999, -99999}));
}

// The disk fills up half-way through a save: the file saved before stays whole and
// nothing is left beside it; a device is no file to save into.
TEST_F(LiveView, SaveThatCannotBeWrittenIsReportedAndKeepsTheOldFile)
{
    start();
    pressure(500.f), polls(2);
    const std::string file = path("curve.lst");
    saveTo(file);
    const QByteArray before = fileBytes(QString::fromStdString(file));
    // The file has to be longer than the 40 bytes allowed below, or the save would go through and
    // the failure would not be tested.
    ASSERT_GT(before.size(), 40);
    pressure(700.f), polls(2);
    {
        // The limit ends with this block, so the checks and the second save run without it.
        const FileSizeLimit limit(40);
        app.popups.expect(PopupKind::FileSelect, "Save memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, file)
            .expectMessage("Error", "Writing the curve file failed:\n" + file);
        app.chooseMenu(MENUBAR_FILE_MEMSAVE);
        app.popups.verify();
    }
    EXPECT_EQ(fileBytes(QString::fromStdString(file)), before);
    // The folder holds the old file alone, so the partly written new one was removed as well.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"curve.lst"});
    // This device can be opened, and only writing to it fails as on a full disk. The message is
    // the one for opening, so the program turns it away before it writes.
    app.popups.expect(PopupKind::FileSelect, "Save memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, "/dev/full")
        .expectMessage("Error", "Can't open the file!");
    app.chooseMenu(MENUBAR_FILE_MEMSAVE);
    app.popups.verify();
}

TEST_F(LiveView, PrintCurveNeverReplacesAnEarlierPdf)
{
    const std::string pdf = path("curve.pdf");
    start("[print]\nCurvePdfFile=" + pdf + "\n");
    pressure(800.f), polls(2);
    // Both names are taken in advance by files that are no PDFs. The print has to look for the
    // first free number, which is 3, and leave the texts as they are.
    std::ofstream(pdf) << "earlier";
    std::ofstream(path("curve-2.pdf")) << "earlier too";
    app.popups.expectMessage("Message", "The curve was printed to the PDF file:\n" + path("curve-3.pdf"));
    app.chooseMenu(MENUBAR_FILE_CURVEPRINT);
    app.popups.verify();
    std::ifstream earlier(pdf);
    std::string kept;
    std::getline(earlier, kept);
    EXPECT_EQ(kept, "earlier");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path("curve-3.pdf"))));
}

TEST_F(LiveView, MouseOverTheChartReadsThePointBeneath)
{
    start();
    for (float mbar : {900.f, 700.f, 500.f})
        pressure(mbar), polls(1);
    auto *chart = qobject_cast<StripChart *>(ControlWidget(panels.meas, MEAS_STRIPCHART));
    ASSERT_NE(chart, nullptr);
    chart->resize(600, 400);
    chart->replot();
    const int x = int(chart->xAxis->coordToPixel(0.5));
    // The height belongs to 500 although the point at 0.5 s is 700: the readout goes by the time
    // under the mouse and names the pressure measured then.
    const int y = int(chart->yAxis->coordToPixel(500));
    hover(chart, QPoint(x, y));
    EXPECT_EQ(chart->readout().toStdString(), "0.5 s: 700 mbar");
    // Two pixels from the corner is the margin around the plot, where there is no time to read.
    hover(chart, QPoint(2, 2));
    EXPECT_EQ(chart->readout().toStdString(), "") << "outside the plot area";
    // The mouse leaves the chart from over a point: the readout goes with it.
    hover(chart, QPoint(x, y));
    ASSERT_EQ(chart->readout().toStdString(), "0.5 s: 700 mbar");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart, &leave);
    EXPECT_EQ(chart->readout().toStdString(), "") << "left the chart";
}

TEST_F(LiveView, SaveWithEmptyMemorySaysSo)
{
    start();
    // The message is the only box expected: with nothing stored, the program does not get as far
    // as asking for a file name.
    app.popups.expectMessage("Error", "Nothing to save!");
    app.chooseMenu(MENUBAR_FILE_MEMSAVE);
    app.popups.verify();
}

TEST_F(LiveView, PrintCurveWritesThePdfOfTheSetting)
{
    const std::string pdf = path("curve.pdf");
    start("[print]\nCurvePdfFile=" + pdf + "\n");
    // Sixty polls fall in steps of 15, from 1000 down to 1000 - 59 * 15 = 115, and so draw half a
    // minute of curve.
    for (int i = 0; i < 60; ++i)
        pressure(1000.f - float(i) * 15.f), polls(1);
    app.popups.expectMessage("Message", "The curve was printed to the PDF file:\n" + pdf);
    app.chooseMenu(MENUBAR_FILE_CURVEPRINT);
    app.popups.verify();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    const QString png = dir.filePath(QStringLiteral("curve"));
    // Rendering the page shows that the file is a readable PDF and not merely present.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                 QStringLiteral("-singlefile"), QString::fromStdString(pdf), png}),
              0);
    EXPECT_TRUE(QFile::exists(png + QStringLiteral(".png")));
    // When this variable names a file, the rendered page is copied there to be looked at.
    // QFile::copy does not overwrite, so an existing file of that name stays.
    if (const QByteArray keep = qgetenv("TRM_KEEP_PRINT"); !keep.isEmpty())
        QFile::copy(png + QStringLiteral(".png"), QString::fromLocal8Bit(keep));
}
}

namespace {
TEST_F(LiveView, FailedReadStopsTheTimerAndMeasureRestartsIt)
{
    start();
    // A controller that refuses the reading is there: No to the exit question
    // leaves the link as it is and the live view stopped.
    SimFaults refusing;
    refusing.errorReplyCmd = kCmdReadPressure;
    refusing.errorCode = 5;
    sim().setFaults(refusing);
    app.popups.expectConfirm("Error", "Communication error - EXIT program?", false);
    polls(1);
    app.popups.verify();
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
    // The disabled timer delivers none of the five ticks, so the question cannot come a second
    // time.
    EXPECT_EQ(app.tick(panels.meas, MEAS_TIMER, 5), 0);
    // The controller has to answer again before Measure is chosen, or the first poll would stop
    // the timer once more.
    sim().setFaults(SimFaults{});
    app.chooseMenu(MENUBAR_MEAS);
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    pressure(42);
    polls(1);
    EXPECT_EQ(text(MEAS_Druck), "42");
}

TEST_F(LiveView, VentRulesAtStart)
{
    start();
    systemState(0);
    workingSettings.allowVent = 0;
    workingSettings.autoVentAtEnd = 1;
    TRMDatAnz(workingSettings);  // the screen shows what was last read
    // Mode 5 is refused while venting is forbidden, but only after the password was accepted. That
    // order is why the start of mode 2 below is not asked for it again.
    SetCtrlVal(panels.meas, MEAS_Mode, 5);
    app.popups.expect(PopupKind::Prompt, "Authentication required", "User password:", 1, "1234")
        .expectMessage("Message", "Vent not allowed!");
    app.commit(panels.meas, MEAS_Start);
    app.popups.verify();
    EXPECT_TRUE(payloads(sim(), kCmdSetMode).empty());

    SetCtrlVal(panels.meas, MEAS_Mode, 2);
    app.commit(panels.meas, MEAS_Start);  // the level is granted now: no question, no note
    app.popups.verify();
    ASSERT_EQ(payloads(sim(), kCmdSetMode).size(), 1u);
    EXPECT_EQ(live.activeMode, 2);
}
}

namespace {
void wheel(QWidget *widget, QPoint pos, int steps)
{
    // Qt counts 120 units for one notch of a common wheel. Positive steps turn it away from the
    // user, which zooms in.
    QWheelEvent event(QPointF(pos), widget->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A drag with the left button from one place to another, in steps as a hand moves.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    mouse(widget, QEvent::MouseButtonPress, from);
    for (int step = 1; step <= 4; ++step) {
        // Quarter steps: for a drag of 120 pixels the moves lie at 30, 60, 90 and 120, so the last
        // move is already at the place of the release.
        const QPoint at = from + (to - from) * step / 4;
        // No button caused this event, but the left one is held during it. That is how Qt tells a
        // drag from a plain move.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    mouse(widget, QEvent::MouseButtonRelease, to);
}

void doubleClick(QWidget *widget, QPoint pos)
{
    // Qt delivers a double click as press, release, double click and release. The first pair is
    // sent too, since the chart sees it as the start of a drag that goes nowhere.
    mouse(widget, QEvent::MouseButtonPress, pos);
    mouse(widget, QEvent::MouseButtonRelease, pos);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    mouse(widget, QEvent::MouseButtonRelease, pos);
}

QCPRange shownX(const StripChart &chart) { return chart.xAxis->range(); }
QCPRange shownY(const StripChart &chart) { return chart.yAxis->range(); }
}

// A pump-down read on decades: the "logarithmic" box (kept with the program's
// settings) gives the pressure axis 0.1 mbar to "pressure 0..n"; the wheel zooms, a
// drag pans, new points leave a zoomed view alone, a double-click gives back the
// scale of the controls; the readout names the point beneath the mouse throughout,
// and a pressure of 0, which no decade holds, is pinned at the axis foot.
TEST_F(LiveView, LogAxisZoomAndPanWithTheMouse)
{
    start();
    // One poll each puts the six values half a second apart: 1000 at 0 s, 300 at 0.5, 100 at 1.0,
    // 20 at 1.5, 2 at 2.0 and 0 at 2.5. The readouts below refer to these times.
    for (float mbar : {1000.f, 300.f, 100.f, 20.f, 2.f, 0.f})
        pressure(mbar), polls(1);
    auto *chart = qobject_cast<StripChart *>(ControlWidget(panels.meas, MEAS_STRIPCHART));
    auto *logBox = qobject_cast<QCheckBox *>(ControlWidget(panels.meas, MEAS_logScale));
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(logBox, nullptr);
    chart->resize(800, 500);
    chart->replot();
    // Kept to show later that a double-click gives back exactly this time range.
    const QCPRange liveX = shownX(*chart);

    EXPECT_FALSE(logBox->isChecked());
    logBox->click();
    EXPECT_EQ(chart->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(shownY(*chart).lower, 0.1);
    EXPECT_EQ(shownY(*chart).upper, 1000);
    EXPECT_EQ(app.registryNumber("LogPressureAxis"), 1ul);
    EXPECT_EQ(chart->offScalePoints(), (std::vector<std::pair<double, double>>{{2.5, 0.1}})) << "0 mbar at the foot";
    chart->replot();
    // Converts to pixels on each call, because the place of a point changes with every zoom and
    // pan.
    const auto readAt = [&](double seconds, double mbar) {
        hover(chart, QPoint(int(chart->xAxis->coordToPixel(seconds)), int(chart->yAxis->coordToPixel(mbar))));
        return chart->readout().toStdString();
    };
    EXPECT_EQ(readAt(2.0, 2), "2.0 s: 2 mbar");
    EXPECT_EQ(readAt(1.5, 20), "1.5 s: 20 mbar");

    // Two wheel steps in over the 2 mbar point: both axes narrow around it.
    const QPoint over2(int(chart->xAxis->coordToPixel(2.0)), int(chart->yAxis->coordToPixel(2)));
    wheel(chart, over2, 2);
    chart->replot();
    EXPECT_TRUE(chart->zoomed());
    EXPECT_LT(shownX(*chart).size(), liveX.size());
    EXPECT_TRUE(shownX(*chart).contains(2.0));
    EXPECT_GT(shownY(*chart).lower, 0.1);
    EXPECT_LT(shownY(*chart).upper, 1000);
    EXPECT_TRUE(shownY(*chart).contains(2));
    EXPECT_EQ(readAt(2.0, 2), "2.0 s: 2 mbar");

    // A drag to the right shows earlier times; a poll does not move the view.
    const QCPRange beforeDrag = shownX(*chart);
    drag(chart, over2, over2 + QPoint(120, 0));
    chart->replot();
    EXPECT_LT(shownX(*chart).lower, beforeDrag.lower);
    // A pan moves the range without stretching it. The small tolerance is for rounding between
    // pixels and seconds.
    EXPECT_NEAR(shownX(*chart).size(), beforeDrag.size(), 1e-9);
    const QCPRange panned = shownX(*chart);
    // Adds a seventh point, at 3.0 s, which would be free to move the range if the view still
    // followed the live points.
    pressure(1);
    polls(1);
    EXPECT_EQ(shownX(*chart), panned) << "a zoomed view stays where the user put it";
    EXPECT_EQ(readAt(1.0, 100), "1.0 s: 100 mbar");

    // A double-click: the scale of the controls again, following the live points.
    doubleClick(chart, over2);
    EXPECT_FALSE(chart->zoomed());
    EXPECT_EQ(shownY(*chart), QCPRange(0.1, 1000));
    EXPECT_EQ(shownX(*chart), liveX);

    // The linear axis again: from 0 to "pressure 0..n", 0 mbar on the scale.
    logBox->click();
    EXPECT_EQ(chart->yAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(shownY(*chart), QCPRange(0, 1000));
    EXPECT_TRUE(chart->offScalePoints().empty());
    EXPECT_EQ(app.registryNumber("LogPressureAxis"), 0ul);
}

// The choice is the program's setting: the next start opens with it.
TEST_F(LiveView, LogAxisIsKeptForTheNextStart)
{
    start();
    qobject_cast<QCheckBox *>(ControlWidget(panels.meas, MEAS_logScale))->click();
    ASSERT_EQ(app.restart(), 0);
    // The controls are looked up after the restart, so that the check is made on those of the new
    // start.
    auto *chart = qobject_cast<StripChart *>(ControlWidget(panels.meas, MEAS_STRIPCHART));
    EXPECT_TRUE(qobject_cast<QCheckBox *>(ControlWidget(panels.meas, MEAS_logScale))->isChecked());
    EXPECT_EQ(chart->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(chart->yAxis->range(), QCPRange(0.1, 1000));
}

// What is no curve or run file ends Load memory at once with its reason.
TEST_F(LiveView, LoadMemoryRefusesWhatIsNoFile)
{
    start();
    for (const RefusedFile &file : refusedFiles(dir.path(), kRunFileLongest, ".lst")) {
        SCOPED_TRACE(file.kind);
        // The reason follows the path directly, so each refused file brings its own separator with
        // it. The string has to live through the call below, which takes only a pointer to its
        // text.
        const std::string told = "Can't open the file!\n" + file.path.toStdString() + file.reason;
        loadFrom(file.path.toStdString(), told.c_str());
    }
}
