#pragma once

// The controller's log files: the list of their numbers, each file's header,
// its sample data downloaded into a text log file (".trl"), and deletion.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum LogCommand : uint16_t {
    kCmdGetLogList = 0x0500,
    kCmdGetLogInfo = 0x0501,
    kCmdGetLogFile = 0x0502,
    kCmdDeleteLogFile = 0x0503,
};

inline constexpr size_t kLogHeaderSize = 32;
inline constexpr size_t kLogSampleSize = 8;
inline constexpr int kLogBlockSize = 512;
inline constexpr uint8_t kLogHeaderMarker = 0xA1;
inline constexpr uint8_t kLogSampleMarker = 0x5A;
inline constexpr uint8_t kLogCurrentType = 2;

// The header the controller keeps in front of a file's samples, as it sends it.
struct LogHeader {
    uint8_t marker;
    uint8_t mode;
    uint16_t interval;      // s
    uint8_t year;           // within the century
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t type;           // kLogCurrentType, else an old sample format
    uint8_t reserved11[13];
    uint16_t crc;           // CRC-16 of bytes 0 to 23
    uint8_t reserved26[2];
    uint32_t length;        // bytes of sample data
};
static_assert(sizeof(LogHeader) == kLogHeaderSize);
static_assert(offsetof(LogHeader, interval) == 2);
static_assert(offsetof(LogHeader, type) == 10);
static_assert(offsetof(LogHeader, crc) == 24);
static_assert(offsetof(LogHeader, length) == 28);

// The byte length as the download uses it, and the whole samples it holds.
inline int32_t logByteLength(const LogHeader &header) { return int32_t(header.length); }
inline int32_t logSampleCount(const LogHeader &header) { return logByteLength(header) / int32_t(kLogSampleSize); }

// The header's CRC-16 as it should be (the frame CRC, preset 0xFFFF).
uint16_t logHeaderCrc(const uint8_t *bytes);

// Results beyond -1 (the exchange failed).
inline constexpr int kLogBadMarker = -2;
inline constexpr int kLogBadCrc = -3;
inline constexpr int kLogShortReply = -4;     // the controller sent fewer bytes than a header or block
inline constexpr int kLogFileError = -5;      // the text file could not be written to the end
inline constexpr int kLogOldType = -99;
inline constexpr int kLogNewType = -98;

// Why the running profile cannot turn a file of this header's type into a text log
// file, or null when it can. Profile 1.22 reads only the current sample format
// (type 2): "Old file type!". Profile 1.15 reads only the older ones: a current-type
// file laid out in its own columns would be written with wrong numbers.
const char *logTypeRefusal(const LogHeader &header);

// Told after the header lines and after every block: bytes of sample data done of total.
using LogProgress = std::function<void(int32_t done, int32_t total)>;
