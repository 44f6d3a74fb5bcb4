// The live view's mode buttons in both profiles, driven through the real widgets
// against the simulator: what each button sends, in which order, what it says,
// and what the controller's setpoint does while Up or Down is held.

#include "app/current_link.h"
#include "app/live_view.h"
#include "app/panels.h"
#include "app/settings_editor.h"
#include "app/uir.h"
#include "device/access.h"
#include "device/commands.h"
#include "device/records.h"
#include "link/link.h"
#include "online_program.h"
#include "support/app_harness.h"
#include "support/keyboard.h"
#include "ui/strip_chart.h"
#include "ui/ui.h"
#include "app/working_records.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

constexpr int kKeyUp = 64;
constexpr int kKeyDown = 128;

const char *profileName(Profile profile) { return profile == Profile::V1_15 ? "1.15" : "1.22"; }

// Payloads of the requests with this command code, oldest first.
std::vector<Bytes> payloads(const Simulator &sim, int cmd)
{
    constexpr size_t kHeaderEnd = 7;
    constexpr size_t kCrcSize = 2;
    std::vector<Bytes> found;
    for (const Bytes &frame : sim.requests())
        if (frame.size() >= kHeaderEnd + kCrcSize && (frame[3] | frame[4] << 8) == cmd)
            found.emplace_back(frame.begin() + kHeaderEnd, frame.end() - kCrcSize);
    return found;
}

QPushButton *button(int control) { return qobject_cast<QPushButton *>(ControlWidget(panels.meas, control)); }

// The left mouse button pressed or released in the middle of a button, as the window system delivers it.
void mouse(int control, QEvent::Type type)
{
    QPushButton *widget = button(control);
    const QPointF pos = QPointF(widget->rect().center());
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void click(int control)
{
    mouse(control, QEvent::MouseButtonPress);
    mouse(control, QEvent::MouseButtonRelease);
}

// The setpoint as the controller holds it now.
int controllerSetpoint()
{
    float setpoint = -1;
    EXPECT_EQ(Dive_ReadSetpoint(setpoint), 0);
    return int(std::lround(setpoint));
}

int measInt(int control)
{
    int value = 0;
    GetCtrlVal(panels.meas, control, &value);
    return value;
}

// The text a button shows, without the access key's marker.
std::string shownLabel(int control)
{
    QString text = button(control)->text();
    text.remove(QLatin1Char('&'));
    return text.toStdString();
}

struct ChartScale {
    double low = -1, high = -1, secondsPerPoint = -1;
    int pointsPerScreen = -1;
    bool operator==(const ChartScale &) const = default;
};

ChartScale chartScale()
{
    ChartScale scale;
    GetStripChartYRange(panels.meas, MEAS_STRIPCHART, &scale.low, &scale.high);
    GetStripChartSecondsPerPoint(panels.meas, MEAS_STRIPCHART, &scale.secondsPerPoint);
    GetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, &scale.pointsPerScreen);
    return scale;
}

void PrintTo(const ChartScale &scale, std::ostream *out)
{
    *out << "y " << scale.low << ".." << scale.high << ", " << scale.secondsPerPoint << " s/point, "
         << scale.pointsPerScreen << " points";
}

std::vector<int> chartPoints()
{
    std::vector<int> points;
    GetStripChartPoints(panels.meas, MEAS_STRIPCHART, points);
    return points;
}

// The program started on a serial line in this profile; returns its controller.
Simulator &startProgram(AppHarness &app, Profile profile)
{
    app.useProfile(profile);
    Simulator &sim = startOnSerial(app);
    app.popups.verify();
    return sim;
}

void expectPassword(AppHarness &app)
{
    app.popups.expect(PopupKind::Prompt, "Authentication required", isProfile115() ? "Password:" : "User password:", 1,
                      "1234");
}

// The operator unlocked the controller beforehand.
void grantUserLevel(AppHarness &app)
{
    expectPassword(app);
    ASSERT_EQ(Dive_SetAdmin(kLevelUser), 0);
    app.popups.verify();
}

// A mode started with the panel's Start button; the user level is asked for when missing.
void startFromPanel(AppHarness &app, Simulator &sim, int mode)
{
    int level = 0;
    ASSERT_EQ(Dive_GetUserLevel(level), 0);
    SetCtrlVal(panels.meas, MEAS_Mode, mode);
    if (!isProfile115() && level < kLevelUser)
        expectPassword(app);
    click(MEAS_Start);
    app.popups.verify();
    ASSERT_EQ(live.activeMode, mode);
    sim.clearRequests();
}

// The working settings as read from the controller, shown unchanged on the settings view.
void useVentSettings(uint8_t allowVent, uint8_t manuVentAtEnd, uint8_t autoVentAtEnd, uint8_t progVentAtEnd)
{
    workingSettings.allowVent = allowVent;
    workingSettings.manuVentAtEnd = manuVentAtEnd;
    workingSettings.autoVentAtEnd = autoVentAtEnd;
    workingSettings.progVentAtEnd = progVentAtEnd;
    TRMDatAnz(workingSettings);
}

// The controller answers cmd with an error reply.
void refuse(Simulator &sim, int cmd)
{
    SimFaults faults;
    faults.errorReplyCmd = cmd;
    faults.errorCode = 3;
    sim.setFaults(faults);
}

void expectCommunicationError(AppHarness &app)
{
    app.popups.expectConfirm("Error", "Communication error - EXIT program?", false);
}

// 200 mbar, as the controller sends a pressure (a little-endian float).
const Bytes k200Mbar{0, 0, 0x48, 0x43};

// A curve file with these scale values and samples.
std::string curveFile(const QTemporaryDir &dir, const char *name, const char *scale, const std::vector<int> &samples)
{
    const std::string file = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream out(file, std::ios::binary);
    out << "TRM217  01.02.2026; 10:11:5\nPressure unit: mbar\nScale: " << scale << "\nIndex\tvalue\n";
    for (size_t i = 0; i < samples.size(); ++i)
        out << i << '\t' << samples[i] << '\n';
    return file;
}

// A 1.22 program with a controller at rest, for the tests of one program run.
class LiveButtons : public ::testing::Test {
protected:
    void SetUp() override { sim = &startProgram(app, Profile::V1_22); }
    void polls(int count) { app.tick(panels.meas, MEAS_TIMER, count * 5); }
    void loadCurve(const std::string &file)
    {
        app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
        app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, file);
        app.chooseMenu(MENUBAR_FILE_ITEM1);
        app.popups.verify();
    }

    QTemporaryDir dir;
    AppHarness app;
    Simulator *sim = nullptr;
};

// ---- both profiles

TEST(ModeButtons, LabelsOfEachProfile)
{
    struct Case {
        int control;
        const char *label122;
        const char *label115;
    };
    const Case cases[] = {
        {MEAS_UP, "Up", "Up (F1)"},       {MEAS_DOWN, "Down", "Down (F2)"},
        {MEAS_OK, "OK", "OK (F3)"},       {MEAS_AIR, "AIR", "AIR (F4)"},
        {MEAS_Pmin, "Pmin", "Pmin (F5)"}, {MEAS_Start, " Start / Stop", " Start / Stop (F6) "},
    };
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        AppHarness app;
        startProgram(app, profile);
        for (const Case &c : cases)
            EXPECT_EQ(shownLabel(c.control), profile == Profile::V1_15 ? c.label115 : c.label122)
                << profileName(profile);
    }
}

// Profile 1.22 steps when the button goes down, profile 1.15 when it is let go.
TEST(ModeButtons, UpAndDownStepOnThePressOrOnTheClick)
{
    struct Case {
        Profile profile;
        int control;
        int onPress, onRelease;
    };
    const Case cases[] = {
        {Profile::V1_22, MEAS_UP, +1, 0},
        {Profile::V1_22, MEAS_DOWN, -1, 0},
        {Profile::V1_15, MEAS_UP, 0, +1},
        {Profile::V1_15, MEAS_DOWN, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(profileName(c.profile)) + (c.control == MEAS_UP ? " Up" : " Down"));
        AppHarness app;
        Simulator &sim = startProgram(app, c.profile);
        ASSERT_EQ(Dive_SetMode(1), 0);  // manual mode, started at the controller: it holds a setpoint
        sim.clearRequests();
        const int before = controllerSetpoint();
        mouse(c.control, QEvent::MouseButtonPress);
        EXPECT_EQ(controllerSetpoint() - before, c.onPress);
        mouse(c.control, QEvent::MouseButtonRelease);
        EXPECT_EQ(controllerSetpoint() - before, c.onPress + c.onRelease);
        const Bytes step = c.control == MEAS_UP ? Bytes{1, 0, 1} : Bytes{0xFF, 0xFF, 1};
        EXPECT_EQ(payloads(sim, kCmdSetSetpoint), std::vector<Bytes>{step});
    }
}

// Up and Down have access keys in both profiles: each press of the key steps once,
// as does Space on the focused button; the mouse click still steps only once.
TEST(ModeButtons, KeysOfUpAndDown)
{
    struct Case {
        Profile profile;
        int control;
        const char *key;
        int step;
    };
    const Case cases[] = {
        {Profile::V1_22, MEAS_UP, "Alt+U", +1},
        {Profile::V1_22, MEAS_DOWN, "Alt+D", -1},
        {Profile::V1_15, MEAS_UP, "Alt+U", +1},
        {Profile::V1_15, MEAS_DOWN, "Alt+D", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(profileName(c.profile)) + (c.control == MEAS_UP ? " Up" : " Down"));
        AppHarness app;
        startProgram(app, c.profile);
        ASSERT_EQ(Dive_SetMode(1), 0);
        const QKeySequence key = QKeySequence::mnemonic(button(c.control)->text());
        ASSERT_EQ(key.toString().toStdString(), c.key);
        activateWindowOf(PanelWidget(panels.panel));
        int before = controllerSetpoint();
        for (int press = 1; press <= 2; ++press) {
            pressKey(Qt::Key(key[0].key()), key[0].keyboardModifiers());
            EXPECT_EQ(controllerSetpoint() - before, press * c.step) << "access key, press " << press;
        }
        before = controllerSetpoint();
        button(c.control)->setFocus();
        QTest::keyClick(button(c.control), Qt::Key_Space);
        EXPECT_EQ(controllerSetpoint() - before, c.step) << "Space";
        before = controllerSetpoint();
        click(c.control);
        EXPECT_EQ(controllerSetpoint() - before, c.step) << "mouse click";
    }
}

// While a mode started here runs, a held Up or Down repeats: profile 1.22 with
// setpoint steps of 1 after 1 s and of 10 after 10 s, profile 1.15 with the
// controller's key codes on the first tick and from 1 s on, with no faster stage.
TEST(ModeButtons, HeldButtonsMoveTheControllersSetpointInStages)
{
    constexpr int kTicks = 120;
    struct Case {
        Profile profile;
        int control;
        int sign;
    };
    const Case cases[] = {
        {Profile::V1_22, MEAS_UP, +1},
        {Profile::V1_22, MEAS_DOWN, -1},
        {Profile::V1_15, MEAS_UP, +1},
        {Profile::V1_15, MEAS_DOWN, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(profileName(c.profile)) + (c.sign > 0 ? " Up" : " Down"));
        AppHarness app;
        Simulator &sim = startProgram(app, c.profile);
        startFromPanel(app, sim, 1);
        ASSERT_EQ(Dive_SetSetpoint(800, 0), 0);
        sim.clearRequests();

        // The setpoint's change by the press itself, after every tick of the hold, and after the release.
        std::vector<int> seen, expected;
        int last = controllerSetpoint();
        auto change = [&] {
            const int now = controllerSetpoint();
            seen.push_back(now - last);
            last = now;
        };
        mouse(c.control, QEvent::MouseButtonPress);
        change();
        expected.push_back(c.profile == Profile::V1_22 ? c.sign : 0);
        for (int hold = 0; hold < kTicks; ++hold) {
            app.tick(panels.meas, MEAS_TIMER);
            change();
            if (c.profile == Profile::V1_15)
                expected.push_back(hold == 0 || hold >= 10 ? c.sign : 0);
            else
                expected.push_back(hold < 10 ? 0 : hold < 100 ? c.sign : 10 * c.sign);
        }
        mouse(c.control, QEvent::MouseButtonRelease);
        app.tick(panels.meas, MEAS_TIMER, 20);
        change();
        expected.push_back(0);  // the click that ends the hold adds no step of its own
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(live.holdTicks, 0);

        const auto keys = payloads(sim, kCmdKeyPress);
        if (c.profile == Profile::V1_15)
            EXPECT_EQ(keys, std::vector<Bytes>(1 + kTicks - 10, Bytes{uint8_t(c.sign > 0 ? kKeyUp : kKeyDown)}));
        else
            EXPECT_TRUE(keys.empty());
    }
}

// While a mode started here runs, one click steps once, however many ticks it lasts:
// in 1.15 the key code of the hold's first tick stands for the click.
TEST(ModeButtons, OneClickStepsOnceWhileAModeRuns)
{
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        AppHarness app;
        Simulator &sim = startProgram(app, profile);
        startFromPanel(app, sim, 1);
        for (int ticks : {0, 1, 5, 9}) {
            SCOPED_TRACE(std::string(profileName(profile)) + ", " + std::to_string(ticks) + " ticks");
            for (int control : {MEAS_UP, MEAS_DOWN}) {
                const int before = controllerSetpoint();
                mouse(control, QEvent::MouseButtonPress);
                app.tick(panels.meas, MEAS_TIMER, ticks);
                mouse(control, QEvent::MouseButtonRelease);
                app.tick(panels.meas, MEAS_TIMER, 1);
                EXPECT_EQ(controllerSetpoint() - before, control == MEAS_UP ? 1 : -1);
            }
        }
    }
}

// Profile 1.15: a hold whose timer stops before the release (a failed poll, another
// view) leaves no count behind that would swallow the next clicks.
TEST(ModeButtons, ClicksAfterAHoldWhoseTimerStoppedStepIn115)
{
    AppHarness app;
    Simulator &sim = startProgram(app, Profile::V1_15);
    startFromPanel(app, sim, 1);
    for (int control : {MEAS_UP, MEAS_DOWN}) {
        SCOPED_TRACE(control == MEAS_UP ? "Up" : "Down");
        const int sign = control == MEAS_UP ? 1 : -1;
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
        int before = controllerSetpoint();
        mouse(control, QEvent::MouseButtonPress);
        app.tick(panels.meas, MEAS_TIMER, 3);
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
        mouse(control, QEvent::MouseButtonRelease);
        EXPECT_EQ(controllerSetpoint() - before, sign) << "the hold's key code stands for the click";
        before = controllerSetpoint();
        click(control);
        click(control);
        EXPECT_EQ(controllerSetpoint() - before, 2 * sign) << "each later click steps";
    }
}

// Start from idle: the access step (profile 1.22 only), the vent rules, the mode sent.
TEST(ModeButtons, StartFromIdle)
{
    struct Case {
        const char *name;
        Profile profile;
        int mode;
        uint8_t allowVent, manuVentAtEnd, autoVentAtEnd, progVentAtEnd;
        const char *note;  // a box titled "Message", or none
        bool started;
    };
    const Case cases[] = {
        {"manual, vent at its end", Profile::V1_22, 1, 1, 1, 0, 0, " Vent at finish!", true},
        {"automatic, vent at its end", Profile::V1_22, 2, 1, 0, 1, 0, " Vent at finish!", true},
        {"program, vent at its end", Profile::V1_22, 3, 1, 0, 0, 1, " Vent at finish!", true},
        {"automatic, vent at other ends", Profile::V1_22, 2, 1, 1, 0, 1, nullptr, true},
        {"automatic, vent at its end but not allowed", Profile::V1_22, 2, 0, 0, 1, 0, nullptr, true},
        {"self cleaning, vent allowed", Profile::V1_22, 5, 1, 1, 1, 1, nullptr, true},
        {"self cleaning, vent not allowed", Profile::V1_22, 5, 0, 0, 0, 0, "Vent not allowed!", false},
        {"manual", Profile::V1_15, 1, 1, 0, 0, 0, nullptr, true},
        {"manual, vent at its end", Profile::V1_15, 1, 1, 1, 0, 0, " Vent at finish!", true},
        {"self cleaning, vent not allowed", Profile::V1_15, 5, 0, 0, 0, 0, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(profileName(c.profile)) + ": " + c.name);
        AppHarness app;
        Simulator &sim = startProgram(app, c.profile);
        // Only manual pumping runs without the user level: in 1.15 the operator unlocked the controller.
        if (c.profile == Profile::V1_15 && c.mode != 1)
            grantUserLevel(app);
        useVentSettings(c.allowVent, c.manuVentAtEnd, c.autoVentAtEnd, c.progVentAtEnd);
        sim.clearRequests();
        SetCtrlVal(panels.meas, MEAS_Mode, c.mode);
        if (c.profile == Profile::V1_22)
            expectPassword(app);
        if (c.note)
            app.popups.expectMessage("Message", c.note);
        click(MEAS_Start);
        app.popups.verify();

        EXPECT_EQ(payloads(sim, kCmdSetMode), c.started ? std::vector<Bytes>{Bytes{uint8_t(c.mode)}} : std::vector<Bytes>{});
        EXPECT_EQ(live.activeMode, c.started ? c.mode : 0);
        EXPECT_EQ(requestsOf(sim, kCmdReadUserLevel) > 0, c.profile == Profile::V1_22) << "the access step";
        int state = -1;
        ASSERT_EQ(Dive_ReadSystemState(state), 0);
        EXPECT_EQ(state, c.started ? c.mode : 0) << "what the controller runs";
    }
}

// Unsent changes on the settings view stop a start unless the user goes on.
TEST(ModeButtons, StartAsksAboutUnsentSettings)
{
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        for (bool goOn : {false, true}) {
            SCOPED_TRACE(std::string(profileName(profile)) + (goOn ? ", go on" : ", stop"));
            AppHarness app;
            Simulator &sim = startProgram(app, profile);
            useVentSettings(0, 0, 0, 0);
            auto *hysteresis = qobject_cast<QDoubleSpinBox *>(ControlWidget(panels.panel, PANEL_NumHysterese));
            ASSERT_NE(hysteresis, nullptr);
            hysteresis->setValue(hysteresis->value() + 5);  // typed, not sent
            sim.clearRequests();
            SetCtrlVal(panels.meas, MEAS_Mode, 1);
            if (profile == Profile::V1_22)
                expectPassword(app);
            app.popups.expectConfirm("Warning", "Settings modified, but not saved!\nFields that differ: Hysteresis\nContinue?", goOn);
            click(MEAS_Start);
            app.popups.verify();
            EXPECT_EQ(payloads(sim, kCmdSetMode), goOn ? std::vector<Bytes>{Bytes{1}} : std::vector<Bytes>{});
            EXPECT_EQ(live.activeMode, goOn ? 1 : 0);
        }
    }
}

// A refused start or stop says "Set MODE failed!" and leaves the mode as it was.
TEST(ModeButtons, RefusedStartOrStop)
{
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "stop" : "start");
        AppHarness app;
        Simulator &sim = startProgram(app, Profile::V1_22);
        useVentSettings(0, 0, 0, 0);
        if (running)
            startFromPanel(app, sim, 2);
        else
            expectPassword(app);
        SetCtrlVal(panels.meas, MEAS_Mode, 2);
        refuse(sim, kCmdSetMode);
        expectCommunicationError(app);
        app.popups.expectMessage("Error", "Set MODE failed!");
        click(MEAS_Start);
        app.popups.verify();
        ASSERT_FALSE(payloads(sim, kCmdSetMode).empty());
        EXPECT_EQ(payloads(sim, kCmdSetMode).back(), Bytes{uint8_t(running ? 0 : 2)});
        EXPECT_EQ(live.activeMode, running ? 2 : 0);
    }
}

// ---- profile 1.15

TEST(ModeButtons, FunctionKeysOperateTheirButtonsIn115)
{
    AppHarness app;
    startProgram(app, Profile::V1_15);
    activateWindowOf(PanelWidget(panels.panel));
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_F1, MEAS_UP},  {Qt::Key_F2, MEAS_DOWN}, {Qt::Key_F3, MEAS_OK},
        {Qt::Key_F4, MEAS_AIR}, {Qt::Key_F5, MEAS_Pmin}, {Qt::Key_F6, MEAS_Start},
    };
    for (const auto &[key, control] : keys) {
        std::vector<std::unique_ptr<QSignalSpy>> clicks;
        for (const auto &entry : keys)
            clicks.push_back(std::make_unique<QSignalSpy>(button(entry.second), &QAbstractButton::clicked));
        pressKey(key);
        for (size_t i = 0; i < clicks.size(); ++i)
            EXPECT_EQ(clicks[i]->count(), keys[i].second == control ? 1 : 0)
                << "F" << int(key - Qt::Key_F1 + 1) << " and button " << keys[i].second;
    }
}

// ---- profile 1.22: Down, OK and Pmin, with what each sends and says

TEST(ModeButtons, DownOkAndPminIn122)
{
    struct Case {
        const char *name;
        int running;     // mode the controller runs, 0 idle
        int control;
        int refusedCmd;  // command the controller refuses, -1 none
        std::vector<int> commands;
        const char *error;  // a box titled "Error", after the question when refused
    };
    const int state = kCmdReadSystemState;
    const int toActual = kCmdSetpointToActual;
    const Case cases[] = {
        {"Down in manual mode", 1, MEAS_DOWN, -1, {state, kCmdSetSetpoint}, nullptr},
        {"Down in automatic mode", 2, MEAS_DOWN, -1, {state}, nullptr},
        {"Down while idle", 0, MEAS_DOWN, -1, {state}, nullptr},
        {"OK in manual mode", 1, MEAS_OK, -1, {state, toActual}, nullptr},
        {"OK in automatic mode", 2, MEAS_OK, -1, {state, toActual}, nullptr},
        {"OK in program mode", 3, MEAS_OK, -1, {state}, nullptr},
        {"OK while idle", 0, MEAS_OK, -1, {state}, nullptr},
        {"OK refused", 1, MEAS_OK, toActual, {state, toActual, toActual, toActual}, "Set to actual failed!"},
        {"Pmin while idle", 0, MEAS_Pmin, -1, {state, kCmdSetMode, kCmdSetSetpoint}, nullptr},
        {"Pmin in automatic mode", 2, MEAS_Pmin, -1, {state}, "Not allowed in active mode!"},
        {"Pmin, mode refused", 0, MEAS_Pmin, kCmdSetMode, {state, kCmdSetMode, kCmdSetMode, kCmdSetMode},
         "Set mode failed!"},
        {"Pmin, setpoint refused", 0, MEAS_Pmin, kCmdSetSetpoint,
         {state, kCmdSetMode, kCmdSetSetpoint, kCmdSetSetpoint, kCmdSetSetpoint}, "Set setpoint failed!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        Simulator &sim = startProgram(app, Profile::V1_22);
        grantUserLevel(app);
        if (c.running) {
            ASSERT_EQ(Dive_SetMode(c.running), 0);
        }
        const int before = controllerSetpoint();
        if (c.refusedCmd >= 0) {
            refuse(sim, c.refusedCmd);
            expectCommunicationError(app);
        }
        if (c.error)
            app.popups.expectMessage("Error", c.error);
        sim.clearRequests();
        click(c.control);
        app.popups.verify();
        EXPECT_EQ(requestedCommands(sim), c.commands);
        EXPECT_EQ(live.activeMode, 0) << "only Start changes the mode started here";
        sim.setFaults(SimFaults{});
        if (c.control == MEAS_DOWN) {
            EXPECT_EQ(controllerSetpoint(), c.commands.size() > 1 ? before - 1 : before);
        }
        if (c.control == MEAS_Pmin && c.refusedCmd < 0 && !c.error) {
            EXPECT_EQ(payloads(sim, kCmdSetMode), std::vector<Bytes>{Bytes{1}});
            EXPECT_EQ(payloads(sim, kCmdSetSetpoint), std::vector<Bytes>{(Bytes{0, 0, 0})});
            EXPECT_EQ(controllerSetpoint(), 0) << "pumping down to the minimum";
        }
    }
}

// A system state that cannot be read counts as idle.
TEST(ModeButtons, AFailedStateReadCountsAsIdle)
{
    struct Case {
        const char *name;
        int control;
        int stateReads;  // each failed read asks about the link once
        bool asksPassword;
        std::vector<int> commands;  // besides the state reads and the access step
    };
    const Case cases[] = {
        {"Start starts", MEAS_Start, 1, true, {kCmdSetMode}},
        {"Pmin pumps down", MEAS_Pmin, 1, false, {kCmdSetMode, kCmdSetSetpoint}},
        {"OK does nothing", MEAS_OK, 1, false, {}},
        {"Up does nothing", MEAS_UP, 1, false, {}},
        {"AIR toggles the vent", MEAS_AIR, 2, false, {kCmdReadIoState, kCmdSetOutputs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        Simulator &sim = startProgram(app, Profile::V1_22);
        useVentSettings(1, 0, 0, 0);
        SetCtrlVal(panels.meas, MEAS_Mode, 1);
        refuse(sim, kCmdReadSystemState);
        sim.clearRequests();
        for (int read = 0; read < c.stateReads; ++read) {
            expectCommunicationError(app);
            if (read == 0 && c.asksPassword)
                expectPassword(app);
        }
        click(c.control);
        app.popups.verify();
        std::vector<int> commands;
        for (int command : requestedCommands(sim))
            if (command != kCmdReadSystemState && command != kCmdReadUserLevel && command != kCmdSetPassword)
                commands.push_back(command);
        EXPECT_EQ(commands, c.commands);
    }
}

bool ventOpen()
{
    int encoder = 0, dac = 0, key = 0, outputs = 0, diagnosis = 0, inputs = 0;
    EXPECT_EQ(Dive_ReadIoState(encoder, dac, key, outputs, diagnosis, inputs), 0);
    return (outputs & 4) != 0;
}

// AIR toggles the vent while idle and holds it open only under the mouse while a
// mode runs, in both profiles; the controller's valve is checked at each stage.
TEST(ModeButtons, AirAtEachStage)
{
    struct Case {
        const char *name;
        int running;
        bool openBefore;
        bool ioRefused;
        bool openWhilePressed, openAfter;
        std::vector<Bytes> outputs;
    };
    const Case cases[] = {
        {"idle, closed", 0, false, false, false, true, {{4, 4}}},
        {"idle, open", 0, true, false, true, false, {{4, 0}}},
        {"idle, the outputs unreadable", 0, false, true, false, false, {}},
        {"manual mode", 1, false, false, true, false, {{4, 4}, {4, 0}}},
    };
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(profileName(profile)) + ": " + c.name);
            AppHarness app;
            Simulator &sim = startProgram(app, profile);
            useVentSettings(1, 0, 0, 0);
            if (c.running) {
                ASSERT_EQ(Dive_SetMode(c.running), 0);
            }
            if (c.openBefore) {
                ASSERT_EQ(Dive_SetOutputs(4, 4), 0);
            }
            if (c.ioRefused) {
                refuse(sim, kCmdReadIoState);
                expectCommunicationError(app);
            }
            sim.clearRequests();
            mouse(MEAS_AIR, QEvent::MouseButtonPress);
            sim.setFaults(SimFaults{});
            EXPECT_EQ(ventOpen(), c.openWhilePressed) << "pressed";
            if (c.ioRefused)
                refuse(sim, kCmdReadIoState);
            mouse(MEAS_AIR, QEvent::MouseButtonRelease);
            app.popups.verify();
            sim.setFaults(SimFaults{});
            EXPECT_EQ(ventOpen(), c.openAfter) << "released";
            EXPECT_EQ(payloads(sim, kCmdSetOutputs), c.outputs);
        }
    }
}

// With no link open the mode buttons do nothing at all.
TEST_F(LiveButtons, LinkGuardWithNoLinkOpen)
{
    workingSettings.allowVent = 0;  // AIR would say "Vent not allowed!" past the guard
    live.activeMode = 1;
    sim->clearRequests();
    Link none;
    const LinkStandIn hidden(none);
    for (int control : {MEAS_Start, MEAS_OK, MEAS_Pmin, MEAS_UP, MEAS_DOWN, MEAS_AIR})
        click(control);
    EXPECT_TRUE(app.popups.shown().empty());
    EXPECT_EQ(sim->requestCount(), 0);
    EXPECT_EQ(live.activeMode, 1);
}

// ---- profile 1.22: the chart and the memory around a loaded curve

TEST_F(LiveButtons, ScaleChangesWaitWhileALoadedCurveIsShownAndStartAppliesThem)
{
    loadCurve(curveFile(dir, "loaded.lst", "800 3 7", {700, 600, 500}));
    const ChartScale loaded{0, 800, 3, 7 * 60 + 1};
    ASSERT_EQ(chartScale(), loaded);
    const std::pair<int, int> changes[] = {{MEAS_druckanz, 500}, {MEAS_intervall, 2}, {MEAS_zeit, 4}};
    for (const auto &[control, value] : changes) {
        SetCtrlVal(panels.meas, control, value);
        app.commit(panels.meas, control);
        EXPECT_EQ(chartScale(), loaded) << control;
        EXPECT_EQ(live.saveDivider, 2) << control;
    }
    EXPECT_EQ(chartPoints(), (std::vector<int>{700, 600, 500}));

    sim->setReplyOverride(kCmdReadPressure, k200Mbar);
    startFromPanel(app, *sim, 2);
    EXPECT_FALSE(live.onlinePlotStopped);
    EXPECT_TRUE(chartPoints().empty()) << "the live chart starts empty";
    EXPECT_EQ(chartScale(), (ChartScale{0, 500, 0.5, 4 * 120 + 1}));
    EXPECT_EQ(live.saveDivider, 4);
    polls(4);
    EXPECT_EQ(chartPoints(), (std::vector<int>{200, 200, 200, 200}));
    EXPECT_EQ(measInt(MEAS_memanz), 1) << "one sample in two seconds, the run alone";
    EXPECT_EQ(live.curveMem[0], 200);
}

// The timer stores up to 10,000 samples and then only draws. A curve loaded with no
// link stops nothing: the live samples follow it.
TEST_F(LiveButtons, MemoryStopsAtTenThousandSamples)
{
    {
        Link none;
        const LinkStandIn hidden(none);
        const std::string file = curveFile(dir, "long.lst", "1000 1 2", std::vector<int>(kCurveCapacity - 2, 900));
        app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, file);
        app.chooseMenu(MENUBAR_FILE_ITEM1);
        app.popups.verify();
    }
    ASSERT_EQ(measInt(MEAS_memanz), kCurveCapacity - 2);
    sim->setReplyOverride(kCmdReadPressure, k200Mbar);
    polls(4);
    EXPECT_EQ(measInt(MEAS_memanz), kCurveCapacity);
    EXPECT_EQ(live.curveMem[kCurveCapacity - 1], 200);
    polls(6);
    EXPECT_EQ(measInt(MEAS_memanz), kCurveCapacity);
    EXPECT_EQ(live.curveCount, kCurveCapacity);
    ASSERT_FALSE(chartPoints().empty());
    EXPECT_EQ(chartPoints().back(), 200) << "the chart goes on";
}

// Load memory asks to stop the live chart only while a link is open; with no link
// there is no graph to stop, and the live view goes on after the loaded curve.
TEST(ModeButtons, LoadingACurveAsksOnlyWithALink)
{
    struct Case {
        const char *name;
        bool linkOpen;
        bool answer;
        bool loaded;
        bool alone;  // the loaded curve holds the chart and the memory alone
    };
    const Case cases[] = {
        {"link open, No", true, false, false, false},
        {"link open, Yes", true, true, true, true},
        {"no link", false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        AppHarness app;
        Simulator &sim = startProgram(app, Profile::V1_22);
        sim.setReplyOverride(kCmdReadPressure, k200Mbar);
        app.tick(panels.meas, MEAS_TIMER, 20);
        const size_t points = chartPoints().size();
        const int stored = measInt(MEAS_memanz);
        const std::string file = curveFile(dir, "curve.lst", "900 2 3", {800, 400});
        {
            Link none;
            std::optional<LinkStandIn> hidden;
            if (c.linkOpen)
                app.popups.expectConfirm("ONLINE mode", "STOP online graph?", c.answer);
            else
                hidden.emplace(none);
            if (c.loaded)
                app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, file);
            app.chooseMenu(MENUBAR_FILE_ITEM1);
            app.popups.verify();
        }
        EXPECT_EQ(live.onlinePlotStopped, c.alone);
        app.tick(panels.meas, MEAS_TIMER, 10);
        if (c.alone) {
            EXPECT_EQ(chartPoints(), (std::vector<int>{800, 400})) << "the loaded curve stays";
            EXPECT_EQ(measInt(MEAS_memanz), 2);
            EXPECT_EQ(measInt(MEAS_druckanz), 900);
        } else if (c.loaded) {
            EXPECT_EQ(chartPoints(), (std::vector<int>{800, 400, 200, 200})) << "live points after the loaded ones";
            EXPECT_EQ(measInt(MEAS_memanz), 3);
            EXPECT_EQ(measInt(MEAS_druckanz), 900);
        } else {
            EXPECT_EQ(chartPoints().size(), points + 2) << "the live chart goes on";
            EXPECT_EQ(measInt(MEAS_memanz), stored + 1) << "the memory goes on";
            EXPECT_EQ(measInt(MEAS_druckanz), 1000);
        }
    }
}
}
