// The settings and factory records travel whole, as they lie in memory.
#include "device/commands.h"
#include "device/controller.h"

int Controller::Dive_ReadSettings(SettingsRecord &record)
{
    wire_.begin(kCmdReadSettings, 0);
    if (wire_.talk() != 0)
        return 1;
    // The decoder gets the received length along with the bytes, so no separate length check comes
    // before it. A refused record gives 3, apart from the 1 of a failed exchange.
    return decodeSettingsRecord(wire_.msg().data, wire_.msg().len, record) ? 0 : 3;
}

int Controller::Dive_WriteSettings(SettingsRecord record)
{
    wire_.begin(kCmdWriteSettings, kSettingsRecordSize);
    // The message has to be begun with the record's size first, because the encoder then writes
    // straight into that message's data.
    encodeSettingsRecord(record, wire_.msg().data);
    return wire_.exchange(2);
}

int Controller::Dive_ReadFactorySettings(FactoryRecord &record)
{
    wire_.begin(kCmdReadFactory, 0);
    if (wire_.talk() != 0)
        return 1;
    return decodeFactoryRecord(wire_.msg().data, wire_.msg().len, record) ? 0 : 3;
}

int Controller::Dive_WriteFactorySettings(FactoryRecord record)
{
    // The size announced here must match what the encoder puts into the message below.
    wire_.begin(kCmdWriteFactory, kFactoryRecordSize);
    encodeFactoryRecord(record, wire_.msg().data);
    return wire_.exchange(2);
}

int Controller::Dive_SetToFactory()
{
    wire_.begin(kCmdSetToFactory, 0);
    return wire_.exchange(1);
}
