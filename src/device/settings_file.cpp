/*
 * Fills a settings record from the leading bytes of a file or a stream. The path version fetches
 * those bytes into memory and passes them on to the stream version, so the length check and the
 * decoding exist only once.
 */
#include "device/settings_file.h"

#include "platform/input_file.h"

#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

int readSettingsFile(const std::string &path, SettingsRecord &record, size_t *size, std::string *error)
{
    std::string why;
    // Any length: only the first bytes are read.
    const std::unique_ptr<InputFile> file = InputFile::open(path, std::numeric_limits<int64_t>::max(), why);
    std::optional<std::string> bytes = file ? file->readFirst(kSettingsRecordSize, why) : std::nullopt;
    if (!bytes) {
        // This is the one failure that sets error, and size stays unwritten here.
        if (error)
            *error = why;
        return kSettingsFileUnreadable;
    }
    std::istringstream in(std::move(*bytes));
    return readSettingsStream(in, record, size);
}

int readSettingsStream(std::istream &in, SettingsRecord &record, size_t *size)
{
    std::vector<uint8_t> bytes(kSettingsRecordSize);
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    if (in.bad())
        return kSettingsFileUnreadable;
    // Running out of data sets eofbit and failbit but not badbit, so a short stream gets past the
    // check above and is recognised by its count.
    const size_t got = size_t(in.gcount());
    if (size)
        *size = got;
    // A shorter file would replace only part of the record.
    if (got < kSettingsRecordSize)
        return kSettingsFileTooShort;
    decodeSettingsRecord(bytes.data(), got, record);
    return kSettingsFileOk;
}
