/*
 * Both readers decode only once a full record has arrived, which is what leaves the caller's
 * record untouched on failure; the path version merely opens the file in binary mode and passes it
 * on.
 */
#include "device/settings_file.h"

#include <fstream>
#include <vector>

int readSettingsFile(const std::string &path, SettingsRecord &record, size_t *size)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return kSettingsFileUnreadable;
    return readSettingsStream(file, record, size);
}

int readSettingsStream(std::istream &in, SettingsRecord &record, size_t *size)
{
    std::vector<uint8_t> bytes(kSettingsRecordSize);
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    // A short read sets eofbit and failbit but not badbit, so it passes here and is judged by its
    // byte count.
    if (in.bad())
        return kSettingsFileUnreadable;
    const size_t got = size_t(in.gcount());
    if (size)
        *size = got;
    // A shorter file would replace only part of the record.
    if (got < kSettingsRecordSize)
        return kSettingsFileTooShort;
    decodeSettingsRecord(bytes.data(), got, record);
    return kSettingsFileOk;
}
