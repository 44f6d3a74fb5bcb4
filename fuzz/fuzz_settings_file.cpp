// Arbitrary bytes as a settings file ("*.trm"): the loader takes exactly the first
// 232 bytes or refuses the file and leaves the record alone, and what it loads is
// what a save writes back.
#include "device/records.h"
#include "device/settings_file.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SettingsRecord record;
    std::memset(&record, 0xA5, sizeof record);
    const SettingsRecord before = record;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    size_t got = 0;
    const int result = readSettingsStream(in, record, &got);
    if (size < kSettingsRecordSize) {
        if (result != kSettingsFileTooShort || got != size || std::memcmp(&record, &before, sizeof record) != 0)
            std::abort();
        return 0;
    }
    if (result != kSettingsFileOk || got != kSettingsRecordSize)
        std::abort();
    uint8_t saved[kSettingsRecordSize];
    encodeSettingsRecord(record, saved);
    if (std::memcmp(saved, data, kSettingsRecordSize) != 0)
        std::abort();
    if (usedProgramSteps(record) < 0 || usedProgramSteps(record) > kProgStepMax)
        std::abort();
    return 0;
}
