// Commands that make the controller do something now: modes, outputs, keys,
// analogue output, buzzer, backlight, setpoint, reset.
#include "device/commands.h"
#include "device/controller.h"

#include <algorithm>

namespace {
constexpr int kBeepLongest = 5000;

bool within(int value, int low, int high) { return value >= low && value <= high; }

int sendWithoutPayload(const CommandWire &wire, uint16_t cmd)
{
    // The link's record is reused between commands, so the length must be set to 0 here or an
    // earlier command's length would go out.
    wire.begin(cmd, 0);
    return wire.exchange(1);
}
}

int Controller::Dive_SetMode(int mode)
{
    wire_.begin(kCmdSetMode, 1);
    wire_.putU8(0, uint32_t(mode));
    return wire_.exchange(1);
}

int Controller::Dive_SetOutputs(int mask, int states)
{
    // Only states is checked. The mask is cut to its low 8 bits by putU8, so 0x1FF selects the
    // same outputs as 0xFF.
    if (!within(states, 0, 255))
        return kDiveBadArgument;
    wire_.begin(kCmdSetOutputs, 2);
    wire_.putU8(0, uint32_t(mask));
    wire_.putU8(1, uint32_t(states));
    return wire_.exchange(1);
}

int Controller::Dive_SendKeyPress(int key)
{
    // Refused before begin(), so the link's record keeps the contents of the previous exchange.
    if (!within(key, 1, 128))
        return kDiveBadArgument;
    wire_.begin(kCmdKeyPress, 1);
    wire_.putU8(0, uint32_t(key));
    return wire_.exchange(1);
}

int Controller::Dive_SetDAC(int value)
{
    // The range is that of the 16-bit field; without the check 65536 would be cut to 0.
    if (!within(value, 0, 65535))
        return kDiveBadArgument;
    wire_.begin(kCmdSetDac, 2);
    wire_.putU16(0, uint32_t(value));
    return wire_.exchange(1);
}

int Controller::Dive_Beep(int duration)
{
    wire_.begin(kCmdBeep, 2);
    // Longer durations are shortened, not refused: 7000 goes out as 5000.
    wire_.putU16(0, uint32_t(std::min(duration, kBeepLongest)));
    return wire_.exchange(1);
}

int Controller::Dive_SetLcdBacklight(int percent)
{
    if (!within(percent, 0, 100))
        return kDiveBadArgument;
    wire_.begin(kCmdSetBacklight, 1);
    wire_.putU8(0, uint32_t(percent));
    return wire_.exchange(1);
}

int Controller::Dive_SetSetpoint(int value, int flag)
{
    // Two bytes of value, low byte first, then the flag: a value of 300 with flag 1 is sent as 2C
    // 01 01.
    wire_.begin(kCmdSetSetpoint, 3);
    wire_.putU16(0, uint32_t(value));
    wire_.putU8(2, uint32_t(flag));
    return wire_.exchange(1);
}

int Controller::Dive_SetpointToActual() { return sendWithoutPayload(wire_, kCmdSetpointToActual); }

// Success means only that the exchange worked; the reply's contents are not looked at.
int Controller::Dive_Reset() { return sendWithoutPayload(wire_, kCmdReset); }
