// Arbitrary bytes as a settings record and a factory record, as they come from
// the controller or a file, used the way the editors use them: only the steps in
// use, the device name inside its field, and a byte-exact round trip.
#include "device/time_texts.h"
#include "device/records.h"
#include "platform/profile.h"

#include <cstdlib>
#include <cstring>

namespace {
void useSettings(const SettingsRecord &settings)
{
    const int steps = usedProgramSteps(settings);
    if (steps < 0 || steps > kProgStepMax)
        std::abort();
    for (int i = 0; i < steps; ++i) {
        const std::string text = secToHMSstring(int32_t(settings.progSteps[i].stepTime));
        HMStextToSeconds(text.c_str());
    }
}

void useFactory(FactoryRecord factory)
{
    const std::string name = deviceNameText(factory);
    if (name.size() > kDeviceNameSize)
        std::abort();
    setDeviceName(factory, name);
    if (deviceNameText(factory).size() > kDeviceNameMaxLength)
        std::abort();
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        intervalFromRing(intervalToRing(factory.interval));
    }
    setProfile(Profile::V1_22);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SettingsRecord settings{};
    FactoryRecord factory{};
    if (decodeSettingsRecord(data, size, settings) != (size == kSettingsRecordSize))
        std::abort();
    if (size >= kSettingsRecordSize) {
        decodeSettingsRecord(data, kSettingsRecordSize, settings);
        useSettings(settings);
        uint8_t out[kSettingsRecordSize];
        encodeSettingsRecord(settings, out);
        if (std::memcmp(out, data, kSettingsRecordSize) != 0)
            std::abort();
    }
    if (size >= kFactoryRecordSize) {
        const uint8_t *tail = data + size - kFactoryRecordSize;
        decodeFactoryRecord(tail, kFactoryRecordSize, factory);
        useFactory(factory);
        uint8_t out[kFactoryRecordSize];
        encodeFactoryRecord(factory, out);
        if (std::memcmp(out, tail, kFactoryRecordSize) != 0)
            std::abort();
    }
    return 0;
}
