#pragma once

#include <cstddef>
#include <string>

// Values under a key of the current user's settings, in the manner of the classic
// toolbox registry helpers. The key "Software\<organisation>\<application>" is
// HKEY_CURRENT_USER\Software\<organisation>\<application> on Windows and the file
// <organisation>/<application>.conf in the user's configuration folder elsewhere.
// Every function returns 0 on success or a negative RegistryError; a missing key
// or value is an error, writing creates the key.

enum RegistryRoot { REGKEY_HKCU };

// The key of this program's values ("ComMode", "ComPort", "ServerName", "AdminMode").
inline constexpr char kAppRegistryKey[] = "Software\\QW\\TRM440";

enum RegistryError {
    kRegNoError = 0,
    kRegBadKey = -1,        // the key is not of the form Software\<organisation>\<application>[\...]
    kRegNoValue = -2,       // the key or the value does not exist
    kRegWrongType = -3,     // the value is not a 32-bit unsigned number
    kRegBufferTooSmall = -4,// the text does not fit the caller's buffer
    kRegWriteFailed = -5,   // the settings could not be stored
};

int RegReadULong(RegistryRoot root, const std::string &key, const std::string &valueName,
                 unsigned long *value);
// Reads a text into a buffer of bufferSize characters, terminator included: a text
// of bufferSize characters or more is not cut but refused with kRegBufferTooSmall.
int RegReadString(RegistryRoot root, const std::string &key, const std::string &valueName,
                  std::string &value, size_t bufferSize);
int RegWriteULong(RegistryRoot root, const std::string &key, const std::string &valueName,
                  unsigned long value);
int RegWriteString(RegistryRoot root, const std::string &key, const std::string &valueName,
                   const std::string &value);
// Removes a value; one that does not exist counts as removed.
int RegRemoveValue(RegistryRoot root, const std::string &key, const std::string &valueName);
