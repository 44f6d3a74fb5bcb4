/*
 * Converts the two records to and from raw bytes by copying them whole, so the struct layout is
 * the data format and changing a member changes what is exchanged. The other functions move
 * calibration values between the records and keep step count and device name within their arrays.
 */
#include "device/records.h"

#include "platform/text.h"

#include <algorithm>
#include <cstring>

bool decodeSettingsRecord(const uint8_t *data, size_t length, SettingsRecord &record)
{
    // Only the exact record size is accepted; on failure record stays untouched.
    if (data == nullptr || length != sizeof record)
        return false;
    std::memcpy(&record, data, sizeof record);
    return true;
}

bool decodeFactoryRecord(const uint8_t *data, size_t length, FactoryRecord &record)
{
    if (data == nullptr || length != sizeof record)
        return false;
    std::memcpy(&record, data, sizeof record);
    return true;
}

void encodeSettingsRecord(const SettingsRecord &record, uint8_t *out)
{
    std::memcpy(out, &record, sizeof record);
}

void encodeFactoryRecord(const FactoryRecord &record, uint8_t *out)
{
    std::memcpy(out, &record, sizeof record);
}

int usedProgramSteps(const SettingsRecord &record)
{
    // The stored count is one byte and may exceed the array, so loops over progSteps take their
    // limit from here.
    return std::min<int>(record.progStepCount, kProgStepMax);
}

void copyCalibration(const SettingsRecord &from, FactoryRecord &to)
{
    to.factCalPressureHigh = from.calPressureHigh;
    to.factCalPressureLow = from.calPressureLow;
    to.factCalSensorHigh = from.calSensorHigh;
    to.factCalSensorLow = from.calSensorLow;
}

void copyCalibration(const FactoryRecord &from, SettingsRecord &to)
{
    to.calPressureHigh = from.factCalPressureHigh;
    to.calPressureLow = from.factCalPressureLow;
    to.calSensorHigh = from.factCalSensorHigh;
    to.calSensorLow = from.factCalSensorLow;
}

std::string deviceNameText(const FactoryRecord &record)
{
    // strnlen stops at the array's end when no terminator is present.
    const char *name = record.deviceName;
    return std::string(name, strnlen(name, kDeviceNameSize));
}

void setDeviceName(FactoryRecord &record, std::string_view name)
{
    // Longer names are cut, leaving room for the terminator.
    const std::string_view kept = name.substr(0, kDeviceNameMaxLength);
    std::memcpy(record.deviceName, kept.data(), kept.size());
    record.deviceName[kept.size()] = '\0';
}
