#include "device/settings_file.h"

#include <fstream>
#include <vector>

int readSettingsFile(const std::string &path, SettingsRecord &record, size_t *size)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return kSettingsFileUnreadable;
    std::vector<uint8_t> bytes(kSettingsRecordSize);
    file.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    if (file.bad())
        return kSettingsFileUnreadable;
    const size_t got = size_t(file.gcount());
    if (size)
        *size = got;
    // A shorter file would replace only part of the record.
    if (got < kSettingsRecordSize)
        return kSettingsFileTooShort;
    decodeSettingsRecord(bytes.data(), got, record);
    return kSettingsFileOk;
}
