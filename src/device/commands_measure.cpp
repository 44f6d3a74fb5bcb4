// The values the live views poll.
#include "device/command_wire.h"
#include "device/commands.h"

int Dive_ReadPressure(float &pressure)
{
    wire::begin(kCmdReadPressure, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(4))
        return 2;
    pressure = wire::getF32(0);
    return 0;
}

int Dive_ReadAdc(int &sensor, int &current, int &battery, int &temperature)
{
    wire::begin(kCmdReadAdc, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(8))
        return 2;
    sensor = wire::getI16(0);
    current = wire::getI16(2);
    temperature = wire::getI16(4);
    battery = wire::getI16(6);
    return 0;
}

int Dive_ReadSystemState(int &state)
{
    wire::begin(kCmdReadSystemState, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(1))
        return 2;
    state = wire::getU8(0);
    return 0;
}

int Dive_ReadIoState(int &encoder, int &dac, int &key, int &outputs, int &diagnosis, int &inputs)
{
    wire::begin(kCmdReadIoState, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(8))
        return 2;
    encoder = wire::getI16(0);
    dac = wire::getU16(2);
    key = wire::getU8(4);
    outputs = wire::getU8(5);
    diagnosis = wire::getU8(6);
    inputs = wire::getU8(7);
    return 0;
}

int Dive_ReadSetpoint(float &setpoint)
{
    wire::begin(kCmdReadSetpoint, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(4))
        return 2;
    setpoint = wire::getF32(0);
    return 0;
}
