// The values the live views poll.
#include "device/commands.h"
#include "device/controller.h"

// The output is assigned only after the exchange worked and the reply had the expected length, so
// on 1 (no successful exchange) or 2 (length refused) the caller's value stays as it was. The
// other reads below keep the same rule.
int Controller::Dive_ReadPressure(float &pressure)
{
    wire_.begin(kCmdReadPressure, 0);
    if (wire_.talk() != 0)
        return 1;
    if (!wire_.replyLength(4))
        return 2;
    pressure = wire_.getF32(0);
    return 0;
}

int Controller::Dive_ReadAdc(int &sensor, int &current, int &battery, int &temperature)
{
    wire_.begin(kCmdReadAdc, 0);
    if (wire_.talk() != 0)
        return 1;
    if (!wire_.replyLength(8))
        return 2;
    sensor = wire_.getI16(0);
    current = wire_.getI16(2);
    // The reply carries temperature before battery, while the parameter list has them the other
    // way round; keep the offsets 4 and 6 when reordering.
    temperature = wire_.getI16(4);
    battery = wire_.getI16(6);
    return 0;
}

int Controller::Dive_ReadSystemState(int &state)
{
    wire_.begin(kCmdReadSystemState, 0);
    if (wire_.talk() != 0)
        return 1;
    if (!wire_.replyLength(1))
        return 2;
    state = wire_.getU8(0);
    return 0;
}

int Controller::Dive_ReadIoState(int &encoder, int &dac, int &key, int &outputs, int &diagnosis, int &inputs)
{
    wire_.begin(kCmdReadIoState, 0);
    if (wire_.talk() != 0)
        return 1;
    if (!wire_.replyLength(8))
        return 2;
    // The six fields fill the 8 bytes exactly: 2 + 2 + 1 + 1 + 1 + 1. The encoder is signed and
    // the DAC is not, so the same bits FFFF give -1 here and 65535 below.
    encoder = wire_.getI16(0);
    dac = wire_.getU16(2);
    key = wire_.getU8(4);
    outputs = wire_.getU8(5);
    diagnosis = wire_.getU8(6);
    inputs = wire_.getU8(7);
    return 0;
}

int Controller::Dive_ReadSetpoint(float &setpoint)
{
    wire_.begin(kCmdReadSetpoint, 0);
    if (wire_.talk() != 0)
        return 1;
    if (!wire_.replyLength(4))
        return 2;
    setpoint = wire_.getF32(0);
    return 0;
}
