#pragma once

#include "device/records.h"

#include <istream>
#include <string>

// Settings files ("*.trm"): the 232 bytes of a settings record, nothing else.

enum SettingsFileResult {
    kSettingsFileOk = 0,
    kSettingsFileUnreadable = 1,  // cannot be opened or read
    kSettingsFileTooShort = 2,    // fewer bytes than a record
};

// Reads the record from the first 232 bytes of the file, and never more: bytes
// after them are ignored. On any failure record stays as it was. size gets the
// number of bytes read: the file's length when it is too short. error gets why a
// file is unreadable ("PATH: is not a regular file", ...).
int readSettingsFile(const std::string &path, SettingsRecord &record, size_t *size = nullptr,
                     std::string *error = nullptr);
// The same from a stream positioned at the start of the file.
int readSettingsStream(std::istream &in, SettingsRecord &record, size_t *size = nullptr);
