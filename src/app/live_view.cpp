/*
 * Drives the live pressure view from one timer. Each fifth tick polls the controller, and the
 * pressure read goes to two panels, the strip chart, the curve memory and the run recording; a
 * failed pressure read stops the timer. While a mode started with the Start button is active,
 * ticks also repeat a held UP or DOWN button. The button callbacks send commands only with a link
 * open, and change the state or record an event once a command has succeeded. Timer and callbacks
 * share the global live state: the mode, the hold count and the flags that keep a loaded curve
 * apart from live samples.
 */
#include "app/live_view.h"

#include "app/current_link.h"
#include "app/curve_file.h"
#include "app/panels.h"
#include "app/settings_editor.h"
#include "app/uir.h"
#include "device/access.h"
#include "device/commands.h"
#include "device/messages.h"
#include "device/mode_start.h"
#include "device/records.h"
#include "link/link.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "ui/mouse_state.h"
#include "ui/strip_chart.h"
#include "ui/ui.h"
#include "app/working_records.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

LiveViewState live;

void resetLiveView() { live = LiveViewState{}; }

namespace {
constexpr int kTicksPerPoll = 5;
constexpr int kRepeatAfterTicks = 10;     // 1 s
constexpr int kFastRepeatAfterTicks = 100; // 10 s
constexpr int kKeyUp = 64;
constexpr int kKeyDown = 128;
constexpr int kVentOutput = 4;

int measValue(int control)
{
    int value = 0;
    GetCtrlVal(panels.meas, control, &value);
    return value;
}

// A failed read counts as idle.
int systemState()
{
    int state = 0;
    if (Dive_ReadSystemState(state) != 0)
        return 0;
    return state;
}

std::string wholeMbar(float pressure)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", double(pressure));
    return text;
}

// While a loaded curve is shown alone the memory is that curve's: a save must not
// mix two runs. A stopped chart alone (no curve loaded, or the curve cleared) goes on storing.
void storeSample(int value)
{
    if (live.curveLoaded)
        return;
    // With intervall 5 the divider is 10: nine polls only count and the tenth stores, 5 s after
    // the sample before.
    if (++live.saveTick < live.saveDivider)
        return;
    live.saveTick = 0;
    // Once the memory is full later samples are dropped; the earlier ones are not overwritten.
    if (live.curveCount < kCurveCapacity) {
        // Polls are half a second apart, so half the divider is the spacing in seconds. It is kept
        // for each sample because intervall may change during a run.
        live.curveInterval[live.curveCount] = live.saveDivider / 2;
        live.curveMem[live.curveCount++] = value;
    }
    SetCtrlVal(panels.meas, MEAS_memanz, live.curveCount);
}

// Returns false when the pressure read failed and the live view stopped.
bool poll()
{
    float pressure = 0;
    // Taken before the read, so that recordLinkLost gets the moment of asking and not the moment
    // at which the read gave up.
    const auto askedAt = std::chrono::steady_clock::now();
    if (Dive_ReadPressure(pressure) != 0) {
        // Without this the failed link would be asked again at the next poll. The timer stays off
        // until something enables it, as startLiveViewIfShown does.
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
        recordLinkLost(askedAt);
        return false;
    }
    SetCtrlVal(panels.meas, MEAS_Druck, wholeMbar(pressure));
    SetCtrlVal(panels.cal, CAL_Druck, wholeMbar(pressure));
    const int value = sampleFromPressure(pressure);
    if (!live.onlinePlotStopped)
        PlotStripChart(panels.meas, MEAS_STRIPCHART, &value, 1);
    storeSample(value);
    float setpoint = 0;
    // A failed setpoint read does not fail the poll: the display keeps its last value and the
    // sample is recorded without a setpoint.
    const bool setpointRead = Dive_ReadSetpoint(setpoint) == 0;
    if (setpointRead)
        SetCtrlVal(panels.meas, MEAS_setpoint, wholeMbar(setpoint));
    recordPoll(pressure, setpointRead ? std::optional<float>(setpoint) : std::nullopt);
    return true;
}

// True while the left button is down and the pointer is strictly inside the control. leftDown
// gathers the button's state over several calls and is not cleared here, so the caller must start
// it at false.
bool heldInside(int control, bool *leftDown)
{
    MouseState mouse;
    if (GetRelativeMouseState(panels.meas, control, &mouse) != 0)
        return false;
    *leftDown = *leftDown || mouse.leftDown;
    return mouse.leftDown && mouse.x > 0 && mouse.x < mouse.width && mouse.y > 0 && mouse.y < mouse.height;
}

// Runs once per tick of a hold, with holdTicks counting from 0. Profile 1.15 sends a key code at
// tick 0, pauses for ticks 1 to 9 and sends one on each tick from 10 on. Other profiles send
// nothing before tick 10, because the press itself has already stepped; then each tick steps by 1,
// and from tick 100 on by 10.
void repeatHeld(int sign)
{
    if (isProfile115()) {
        if (live.holdTicks == 0 || live.holdTicks >= kRepeatAfterTicks)
            Dive_SendKeyPress(sign > 0 ? kKeyUp : kKeyDown);
    } else if (live.holdTicks >= kRepeatAfterTicks) {
        const int step = sign * (live.holdTicks >= kFastRepeatAfterTicks ? 10 : 1);
        if (Dive_SetSetpoint(step, 1) == 0)
            recordEvent("setpoint step " + std::to_string(step));
    }
    live.holdTicks += 1;
}

void handleHeldButtons()
{
    bool leftDown = false;
    if (heldInside(MEAS_UP, &leftDown))
        repeatHeld(+1);
    else if (heldInside(MEAS_DOWN, &leftDown))
        repeatHeld(-1);
    // Dragging the pointer off the button with the mouse still down pauses the repeat but keeps
    // the count, so coming back goes on at the pace reached.
    if (!leftDown)
        live.holdTicks = 0;
}

// The run a mode start begins is stored alone: a curve loaded before it is not its
// beginning.
void dropLoadedSamples()
{
    // curveLoaded would not do as the test: startMode has already cleared it when it calls this.
    if (!live.loadedInMemory)
        return;
    live.loadedInMemory = false;
    live.curveCount = 0;
    live.saveTick = 0;
    SetCtrlVal(panels.meas, MEAS_memanz, 0);
}

// Each check may refuse the start. The live state changes only after Dive_SetMode has succeeded,
// so a refused start leaves a loaded curve and its samples as they were.
void startMode(int mode)
{
    if (!isProfile115() && Dive_SetAdmin(kLevelUser) != 0)
        return;
    if (TRMCheckDat(workingSettings) != 0)
        return;
    if (!ventingAllowsStart(currentLink(), workingSettings, mode))
        return;
    if (Dive_SetMode(mode) != 0) {
        Fehler("Set MODE failed!");
        return;
    }
    live.activeMode = mode;
    live.curveLoaded = false;
    dropLoadedSamples();
    recordModeStarted(mode);
    // Changes of druckanz, intervall and zeit were ignored while the online graph was stopped;
    // they are taken over now that drawing resumes on an empty chart.
    if (live.onlinePlotStopped) {
        ClearStripChart(panels.meas, MEAS_STRIPCHART);
        live.onlinePlotStopped = false;
        applyLiveChartSettings();
    }
}

// Steps in state 1 only. A failed state read comes back as 0, so nothing is sent then.
void stepSetpoint(int step)
{
    if (systemState() == 1 && Dive_SetSetpoint(step, 1) == 0)
        recordEvent("setpoint step " + std::to_string(step));
}

// Up and Down step on the mouse press (on the click in profile 1.15), and once for
// each press from the keyboard, which gives a commit with no mouse press before it.
bool isStepEvent(int control, int event)
{
    if (isProfile115())
        return event == EVENT_COMMIT;
    return event == EVENT_LEFT_CLICK || (event == EVENT_COMMIT && !CommitFromMouse(panels.meas, control));
}

// In profile 1.15 the timer answers a held button with key codes from its first
// tick on; the click that ends such a hold must not step once more. A press starts
// a new hold and a click ends it, so a count left by a timer that stopped mid-hold
// never swallows a later click.
bool stepTakenByHold(int control, int event)
{
    if (!isProfile115())
        return false;
    // Must be worked out before the count is cleared. After a hold of 3 ticks the mouse click is
    // taken; a click quicker than the first tick finds 0 and steps by itself.
    const bool taken = event == EVENT_COMMIT && live.holdTicks > 0 && CommitFromMouse(panels.meas, control);
    if (event == EVENT_LEFT_CLICK || event == EVENT_COMMIT)
        live.holdTicks = 0;
    return taken;
}

void upOrDown(int control, int event, int step)
{
    if (!linkOpen())
        return;
    // stepTakenByHold has to come first: it also resets the hold count, even for events that
    // isStepEvent turns down, such as the press in profile 1.15.
    if (!stepTakenByHold(control, event) && isStepEvent(control, event))
        stepSetpoint(step);
}

void toggleVent()
{
    int encoder = 0, dac = 0, key = 0, outputs = 0, diagnosis = 0, inputs = 0;
    if (Dive_ReadIoState(encoder, dac, key, outputs, diagnosis, inputs) != 0)
        return;
    // The new state is the opposite of the bit read: outputs 6 contains 4, so the vent is closed;
    // outputs 2 does not, so it is opened.
    const bool open = !(outputs & kVentOutput);
    if (Dive_SetOutputs(kVentOutput, open ? kVentOutput : 0) == 0)
        recordEvent(open ? "vent open" : "vent close");
}
}

void applyLiveChartSettings()
{
    SetStripChartYRange(panels.meas, MEAS_STRIPCHART, 0, measValue(MEAS_druckanz));
    live.saveDivider = measValue(MEAS_intervall) * 2;
    SetStripChartSecondsPerPoint(panels.meas, MEAS_STRIPCHART, 0.5);
    // At 0.5 s per point a minute takes 120 steps, and one more point closes the last one: zeit 2
    // gives 241 points across 120 s.
    SetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, measValue(MEAS_zeit) * 120 + 1);
}

void setUpLiveView()
{
    for (int control : {MEAS_UP, MEAS_DOWN, MEAS_AIR})
        WatchMouse(panels.meas, control);
    unsigned long logScale = 0;
    // A missing value, a failed read or 0 leaves the axis as the panel was loaded.
    if (RegReadULong(REGKEY_HKCU, kAppRegistryKey, kLogPressureAxisValue, &logScale) == 0 && logScale != 0) {
        SetCtrlVal(panels.meas, MEAS_logScale, 1);
        SetStripChartLogScale(panels.meas, MEAS_STRIPCHART, 1);
    }
    if (!isProfile115())
        return;
    // The labels name the function keys that operate the buttons.
    struct KeyedButton {
        int control;
        const char *label;
        const char *key;
    };
    constexpr KeyedButton kKeyed[] = {
        {MEAS_UP, "__Up (F1)", "F1"},
        {MEAS_DOWN, "__Down (F2)", "F2"},
        {MEAS_OK, "O__K (F3)", "F3"},
        {MEAS_AIR, "__AIR (F4)", "F4"},
        {MEAS_Pmin, "Pm__in (F5)", "F5"},
        {MEAS_Start, " Start / Sto__p (F6) ", "F6"},
    };
    for (const KeyedButton &button : kKeyed) {
        SetCtrlAttribute(panels.meas, button.control, ATTR_LABEL_TEXT, button.label);
        SetCtrlAttribute(panels.meas, button.control, ATTR_SHORTCUT_KEY, button.key);
    }
}

int MeasTimerCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK)
        return 0;
    if (++live.pollTick >= kTicksPerPoll) {
        live.pollTick = 0;
        // Held buttons are skipped after a failed poll, so no further command follows on a link
        // that has just failed.
        if (!poll())
            return 0;
    }
    if (live.activeMode != 0)
        handleHeldButtons();
    return 0;
}

// One button starts and stops. The controller's own state decides which, not activeMode, so a mode
// that was not started from this button can be stopped here too.
int ModeStartCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    const int mode = measValue(MEAS_Mode);
    if (systemState() == 0) {
        startMode(mode);
        return 0;
    }
    if (Dive_SetMode(kModeStop) != 0)
        Fehler("Set MODE failed!");
    else {
        // Ends the hold repeat in the timer. After a failed stop the mode is kept, since the
        // controller may still be running it.
        live.activeMode = 0;
        recordModeStopped();
    }
    return 0;
}

int ModeUpCallback(int, int, int event, void *, int, int)
{
    upOrDown(MEAS_UP, event, +1);
    return 0;
}

int ModeDownCallback(int, int, int event, void *, int, int)
{
    upOrDown(MEAS_DOWN, event, -1);
    return 0;
}

int ModeOKCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    const int state = systemState();
    if (state != 1 && state != 2)
        return 0;
    if (Dive_SetpointToActual() != 0)
        Fehler("Set to actual failed!");
    else
        recordEvent("setpoint to actual");
    return 0;
}

// Start and setpoint are recorded as two events, because no stop is sent when the setpoint command
// fails after the mode has started.
int ModePminCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !linkOpen())
        return 0;
    if (systemState() != 0) {
        Fehler("Not allowed in active mode!");
        return 0;
    }
    if (Dive_SetMode(1) != 0) {
        Fehler("Set mode failed!");
        return 0;
    }
    recordEvent("mode start 1");
    if (Dive_SetSetpoint(0, 0) != 0)
        Fehler("Set setpoint failed!");
    else
        recordEvent("setpoint 0");
    return 0;
}

// While the controller is active the button vents only as long as it is pressed: the press opens
// and the commit on release closes. When it is idle the press does nothing and the commit toggles
// the vent.
int ModeAirCallback(int, int, int event, void *, int, int)
{
    if (!linkOpen())
        return 0;
    if (event == EVENT_COMMIT) {
        if (!workingSettings.allowVent) {
            Hinweis("Vent not allowed!");
            return 0;
        }
        if (systemState() != 0) {
            if (Dive_SetOutputs(kVentOutput, 0) == 0)
                recordEvent("vent close");
        } else
            toggleVent();
    } else if (event == EVENT_LEFT_CLICK && workingSettings.allowVent && systemState() != 0) {
        if (Dive_SetOutputs(kVentOutput, kVentOutput) == 0)
            recordEvent("vent open");
    }
    return 0;
}

// With the online graph stopped the chart is left alone; applyLiveChartSettings reads the choice
// at the next mode start. IntervallCallback and ZeitCallback follow the same rule.
int DruckAnzCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT && !live.onlinePlotStopped)
        SetStripChartYRange(panels.meas, MEAS_STRIPCHART, 0, measValue(MEAS_druckanz));
    return 0;
}

int IntervallCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT && !live.onlinePlotStopped)
        live.saveDivider = measValue(MEAS_intervall) * 2;
    return 0;
}

// Unlike the other chart settings this one also acts while the online graph is stopped.
int LogScaleCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const int on = measValue(MEAS_logScale);
    SetStripChartLogScale(panels.meas, MEAS_STRIPCHART, on);
    RegWriteULong(REGKEY_HKCU, kAppRegistryKey, kLogPressureAxisValue, on ? 1 : 0);
    return 0;
}

int ZeitCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT && !live.onlinePlotStopped)
        SetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, measValue(MEAS_zeit) * 120 + 1);
    return 0;
}
