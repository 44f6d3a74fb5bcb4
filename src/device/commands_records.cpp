// The settings and factory records travel whole, as they lie in memory.
#include "device/command_wire.h"
#include "device/commands.h"

int Dive_ReadSettings(SettingsRecord &record)
{
    wire::begin(kCmdReadSettings, 0);
    if (wire::talk() != 0)
        return 1;
    return decodeSettingsRecord(protoMsg().data, protoMsg().len, record) ? 0 : 3;
}

int Dive_WriteSettings(SettingsRecord record)
{
    wire::begin(kCmdWriteSettings, kSettingsRecordSize);
    encodeSettingsRecord(record, protoMsg().data);
    return wire::exchange(2);
}

int Dive_ReadFactorySettings(FactoryRecord &record)
{
    wire::begin(kCmdReadFactory, 0);
    if (wire::talk() != 0)
        return 1;
    return decodeFactoryRecord(protoMsg().data, protoMsg().len, record) ? 0 : 3;
}

int Dive_WriteFactorySettings(FactoryRecord record)
{
    wire::begin(kCmdWriteFactory, kFactoryRecordSize);
    encodeFactoryRecord(record, protoMsg().data);
    return wire::exchange(2);
}

int Dive_SetToFactory()
{
    wire::begin(kCmdSetToFactory, 0);
    return wire::exchange(1);
}
