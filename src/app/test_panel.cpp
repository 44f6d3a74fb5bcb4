#include "app/test_panel.h"

#include "app/current_link.h"
#include "app/device_info.h"
#include "app/link_guard.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "platform/clock.h"
#include "ui/ui.h"

#include <array>

namespace {
// One bit for each entry of kOutputSwitches (binary 11111); the two must change together.
constexpr int kOutputMask = 31;
// The index is the bit number, so the order here decides which output a switch drives.
constexpr std::array<int, 5> kOutputSwitches{TEST_AusgBit0, TEST_AusgBit1, TEST_AusgBit2, TEST_AusgBit3, TEST_AusgBit4};
constexpr int kDacFull = 4095;
constexpr double kSensorVolts = 5.0;
constexpr double kSensorFullScale = 4095.0;
constexpr int kBuzzerTest = 500;
constexpr int kAutoTestBeep = 250;
constexpr int kBacklightOn = 25;
constexpr int kBacklightOff = 75;
// Each output is on alone for about a second, with events processed once in between.
constexpr double kStepSettle = 0.1;
constexpr double kStepRest = 0.9;

bool isOn(int control)
{
    int value = 0;
    GetCtrlVal(panels.test, control, &value);
    return value != 0;
}

// The switches are moved as well as the outputs because the next AusgangRead takes the pattern
// from them.
void setOutputs(int bits)
{
    AusgangSet(bits);
    Dive_SetOutputs(kOutputMask, bits);
}

// Counts the outputs upwards in binary. The pattern on the switches is sent first and then
// advanced, so the switches run one step ahead of the controller: 5 is sent and 6 is shown. The
// mask wraps 31 back to 0.
void stepAutotest()
{
    int bits = 0;
    AusgangRead(&bits);
    // A failed send switches the stepping off, so later ticks do not repeat it.
    if (Dive_SetOutputs(kOutputMask, bits) != 0)
        SetCtrlVal(panels.test, TEST_ButtonAutotestAusgang, 0);
    AusgangSet((bits + 1) & kOutputMask);
}

bool isDimmed(int control)
{
    int dimmed = 0;
    GetCtrlAttribute(panels.test, control, ATTR_DIMMED, &dimmed);
    return dimmed != 0;
}

void runAutoTest()
{
    ReadInfo();
    Dive_Beep(kAutoTestBeep);
    // The timer then refreshes the displays whenever events are processed during the run; the
    // switch stays on afterwards.
    SetCtrlVal(panels.test, TEST_ButtonDauertest, 1);
    for (int bit = 1; bit <= 16; bit <<= 1) {
        setOutputs(bit);
        Delay(kStepSettle);
        ProcessSystemEvents();
        Delay(kStepRest);
    }
    setOutputs(0);
}
}

// With "All" on the value starts at 31 and the single switches add nothing. With it off, switches
// 0 and 2 give 1 + 4 = 5.
int AusgangRead(int *bits)
{
    int value = isOn(TEST_AusgBitAll) ? kOutputMask : 0;
    for (size_t bit = 0; bit < kOutputSwitches.size(); ++bit)
        if (isOn(kOutputSwitches[bit]))
            value |= 1 << bit;
    *bits = value;
    return value;
}

void AusgangSet(int bits)
{
    for (size_t bit = 0; bit < kOutputSwitches.size(); ++bit)
        SetCtrlVal(panels.test, kOutputSwitches[bit], (bits >> bit) & 1);
}

int TestwerteAnzeigen()
{
    int encoder = 0, dac = 0, key = 0, outputs = 0, diagnosis = 0, inputs = 0;
    if (const int result = Dive_ReadIoState(encoder, dac, key, outputs, diagnosis, inputs); result != 0)
        return result;
    SetCtrlVal(panels.test, TEST_Encoder, encoder);
    SetCtrlVal(panels.test, TEST_NumDac, dac);
    SetCtrlVal(panels.test, TEST_NumKey, key);
    SetCtrlVal(panels.test, TEST_NumOut, outputs);
    SetCtrlVal(panels.test, TEST_outDiag, diagnosis);
    SetCtrlVal(panels.test, TEST_NumInput, inputs);
    SetCtrlVal(panels.test, TEST_InputBit0, inputs != 0 ? 1 : 0);

    int sensor = 0, current = 0, battery = 0, temperature = 0;
    if (const int result = Dive_ReadAdc(sensor, current, battery, temperature); result != 0)
        return result;
    SetCtrlVal(panels.test, TEST_uSensor, sensor * kSensorVolts / kSensorFullScale);
    // The readings are unsigned, as received: a temperature of 0xFFFB is 65531, beyond
    // what the control takes for a temperature, and shown marked.
    SetCtrlValKeepingOutOfRange(panels.test, TEST_current, uint16_t(current));
    SetCtrlValKeepingOutOfRange(panels.test, TEST_uBattery, uint16_t(battery));
    SetCtrlValKeepingOutOfRange(panels.test, TEST_temperature, uint16_t(temperature));
    return 0;
}

int AusgangCallback(int, int, int event, void *, int, int)
{
    if (pressedOnline(event)) {
        int bits = 0;
        // The whole pattern is sent, whichever switch was pressed.
        Dive_SetOutputs(kOutputMask, AusgangRead(&bits));
    }
    return 0;
}

int DATestCallBack(int, int, int event, void *, int, int)
{
    if (pressedOnline(event))
        Dive_SetDAC(isOn(TEST_ButtonDATest) ? kDacFull : 0);
    return 0;
}

int BeepTestCallback(int, int, int event, void *, int, int)
{
    if (pressedOnline(event))
        Dive_Beep(kBuzzerTest);
    return 0;
}

int backlightCallback(int, int, int event, void *, int, int)
{
    if (pressedOnline(event))
        Dive_SetLcdBacklight(isOn(TEST_lcdBacklight) ? kBacklightOn : kBacklightOff);
    return 0;
}

int ReadTestCallback(int, int, int event, void *, int, int)
{
    if (pressedOnline(event))
        TestwerteAnzeigen();
    return 0;
}

int AutotestAusgangCallback(int, int, int event, void *, int, int)
{
    // Switching on leaves the stepping to the timer.
    if (pressedOnline(event) && !isOn(TEST_ButtonAutotestAusgang))
        setOutputs(0);
    return 0;
}

int AutoTestCallback(int, int, int event, void *, int, int)
{
    // The run processes events between its steps; "Auto" stays dimmed until it ends,
    // so that no second run starts inside it.
    if (!pressedOnline(event) || isDimmed(TEST_Auto))
        return 0;
    SetCtrlAttribute(panels.test, TEST_Auto, ATTR_DIMMED, 1);
    runAutoTest();
    SetCtrlAttribute(panels.test, TEST_Auto, ATTR_DIMMED, 0);
    return 0;
}

// Stepping comes before reading, so the displays follow the pattern just sent. A failed reading
// turns its own switch off and so ends the polling.
int TestTimerCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK)
        return 0;
    if (isOn(TEST_ButtonAutotestAusgang))
        stepAutotest();
    if (isOn(TEST_ButtonDauertest) && TestwerteAnzeigen() != 0)
        SetCtrlVal(panels.test, TEST_ButtonDauertest, 0);
    return 0;
}
