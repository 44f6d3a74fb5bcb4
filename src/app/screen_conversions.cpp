#include "app/screen_conversions.h"

#include "platform/profile.h"

#include <cstdint>
#include <limits>

namespace {
constexpr uint16_t kMinute = 60;
constexpr uint32_t kNoTime = 4294967295u;

// Shown in whole minutes: the seconds beyond the last whole minute are dropped.
uint16_t wholeMinutes(uint16_t seconds) { return uint16_t(seconds / kMinute * kMinute); }

// A time text is made from the seconds as a signed 32-bit number; above its range
// the text is negative, which no time text is, and comes back as 4294967295.
uint32_t throughTimeText(uint32_t seconds)
{
    return seconds > uint32_t(std::numeric_limits<int32_t>::max()) ? kNoTime : seconds;
}

// A check box knows ticked and not ticked.
uint8_t throughCheckBox(uint8_t value) { return value != 0 ? 1 : 0; }
}

std::vector<SettingsConversion> settingsScreenConversions()
{
    std::vector<SettingsConversion> list = {
        {"waterTime", offsetof(SettingsRecord, waterTime), 2,
         [](SettingsRecord &r) { r.waterTime = wholeMinutes(r.waterTime); }},
        {"autoRampTime", offsetof(SettingsRecord, autoRampTime), 4,
         [](SettingsRecord &r) { r.autoRampTime = throughTimeText(r.autoRampTime); }},
        // The table shows at most the 20 steps of the record.
        {"progStepCount", offsetof(SettingsRecord, progStepCount), 1,
         [](SettingsRecord &r) { r.progStepCount = uint8_t(usedProgramSteps(r)); }},
        {"progSteps[].stepTime", offsetof(SettingsRecord, progSteps), sizeof(SettingsRecord::progSteps),
         [](SettingsRecord &r) {
             for (int i = 0; i < usedProgramSteps(r); ++i)
                 r.progSteps[i].stepTime = throughTimeText(r.progSteps[i].stepTime);
         }},
    };
    if (!isProfile115())
        list.push_back({"sleepTime", offsetof(SettingsRecord, sleepTime), 2,
                        [](SettingsRecord &r) { r.sleepTime = wholeMinutes(r.sleepTime); }});
    return list;
}

std::vector<FactoryConversion> factoryScreenConversions()
{
    return {
        // A name that fills all 20 bytes keeps 19 and the zero that ends a name.
        {"deviceName", offsetof(FactoryRecord, deviceName), kDeviceNameSize,
         [](FactoryRecord &r) {
             if (deviceNameText(r).size() == kDeviceNameSize)
                 r.deviceName[kDeviceNameMaxLength] = '\0';
         }},
        {"calAllowed", offsetof(FactoryRecord, calAllowed), 1,
         [](FactoryRecord &r) { r.calAllowed = throughCheckBox(r.calAllowed); }},
        {"showLogo", offsetof(FactoryRecord, showLogo), 1,
         [](FactoryRecord &r) { r.showLogo = throughCheckBox(r.showLogo); }},
    };
}

SettingsRecord settingsThroughScreen(SettingsRecord record)
{
    for (const SettingsConversion &conversion : settingsScreenConversions())
        conversion.convert(record);
    return record;
}

FactoryRecord factoryThroughScreen(FactoryRecord record)
{
    for (const FactoryConversion &conversion : factoryScreenConversions())
        conversion.convert(record);
    return record;
}
