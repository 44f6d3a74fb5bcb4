// Commands that make the controller do something now: modes, outputs, keys,
// analogue output, buzzer, backlight, setpoint, reset.
#include "device/command_wire.h"
#include "device/commands.h"

#include <algorithm>

namespace {
constexpr int kBeepLongest = 5000;

bool within(int value, int low, int high) { return value >= low && value <= high; }

int sendWithoutPayload(uint16_t cmd)
{
    wire::begin(cmd, 0);
    return wire::exchange(1);
}
}

int Dive_SetMode(int mode)
{
    wire::begin(kCmdSetMode, 1);
    wire::putU8(0, uint32_t(mode));
    return wire::exchange(1);
}

int Dive_SetOutputs(int mask, int states)
{
    if (!within(states, 0, 255))
        return kDiveBadArgument;
    wire::begin(kCmdSetOutputs, 2);
    wire::putU8(0, uint32_t(mask));
    wire::putU8(1, uint32_t(states));
    return wire::exchange(1);
}

int Dive_SendKeyPress(int key)
{
    if (!within(key, 1, 128))
        return kDiveBadArgument;
    wire::begin(kCmdKeyPress, 1);
    wire::putU8(0, uint32_t(key));
    return wire::exchange(1);
}

int Dive_SetDAC(int value)
{
    if (!within(value, 0, 65535))
        return kDiveBadArgument;
    wire::begin(kCmdSetDac, 2);
    wire::putU16(0, uint32_t(value));
    return wire::exchange(1);
}

int Dive_Beep(int duration)
{
    wire::begin(kCmdBeep, 2);
    wire::putU16(0, uint32_t(std::min(duration, kBeepLongest)));
    return wire::exchange(1);
}

int Dive_SetLcdBacklight(int percent)
{
    if (!within(percent, 0, 100))
        return kDiveBadArgument;
    wire::begin(kCmdSetBacklight, 1);
    wire::putU8(0, uint32_t(percent));
    return wire::exchange(1);
}

int Dive_SetSetpoint(int value, int flag)
{
    wire::begin(kCmdSetSetpoint, 3);
    wire::putU16(0, uint32_t(value));
    wire::putU8(2, uint32_t(flag));
    return wire::exchange(1);
}

int Dive_SetpointToActual() { return sendWithoutPayload(kCmdSetpointToActual); }

int Dive_Reset() { return sendWithoutPayload(kCmdReset); }
