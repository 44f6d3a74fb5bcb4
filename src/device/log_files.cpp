// The four log commands and the download of a log file into a text log file.
#include "device/log_files.h"

#include "device/controller.h"
#include "device/log_text.h"
#include "device/messages.h"
#include "link/crc16.h"
#include "platform/profile.h"
#include "platform/whole_file.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kNumberSize = 4;
constexpr size_t kHeaderCrcCovered = 24;

// Where a download stopped, for the report: the first sample that did not reach the file.
struct Stop {
    int result;
    int64_t offset;
};

const char *stopReason(int result)
{
    switch (result) {
    case -1: return "no answer from the controller";
    case kLogBadMarker: return "wrong sample marker";
    case kLogBadCrc: return "wrong sample checksum";
    default: return "wrong block length";
    }
}

// A fault in the controller's own data cannot be mended by trying again, so the
// samples before it are kept, with the place it stopped. A lost link or a file that
// cannot be written leaves the target as it was: a second try may give it whole.
bool keepsPartialFile(int result) { return result == kLogBadMarker || result == kLogBadCrc || result == kLogShortReply; }

int reportStop(Link &link, const Stop &stop, int32_t length, const std::string &path, const std::string &error)
{
    if (stop.result == kLogFileError) {
        Fehler(link, "Log file not saved!\nThe file could not be written: " + error);
        return stop.result;
    }
    const int64_t written = stop.offset / int64_t(kLogSampleSize);
    const std::string where = "The download stopped at sample " + std::to_string(written + 1) + " of "
                              + std::to_string(int64_t(length) / int64_t(kLogSampleSize)) + " ("
                              + stopReason(stop.result) + ").\n";
    if (keepsPartialFile(stop.result))
        Fehler(link, "Log file incomplete!\n" + where + std::to_string(written) + " samples are in " + path);
    else if (!link.cancelled())
        Fehler(link, "Log file not saved!\n" + where + "Nothing was written to " + path);
    return stop.result;
}

// Asks for one block and writes its whole samples; 0 or where it stopped.
Stop downloadBlock(const CommandWire &wire, WholeFile &file, uint32_t number, int64_t offset, int32_t count,
                   std::string &error)
{
    wire.begin(kCmdGetLogFile, 3 * kNumberSize);
    wire.putU32(0, number);
    wire.putU32(4, uint32_t(offset));
    wire.putU32(8, uint32_t(count));
    if (wire.talk() != 0)
        return {-1, offset};
    // A longer reply than asked for gives its first bytes; a shorter one is refused.
    if (wire.msg().len < count)
        return {kLogShortReply, offset};
    std::string lines;
    std::string line;
    int result = 0;
    int32_t at = 0;
    // A last sample cut short by the length is left out.
    for (; at + int32_t(kLogSampleSize) <= count; at += int32_t(kLogSampleSize)) {
        result = logSampleLine(wire.msg().data + at, line);
        if (result != 0)
            break;
        lines += line;
    }
    if (!file.write(lines, error))
        return {kLogFileError, offset};
    return {result, result != 0 ? offset + at : offset + count};
}
}

const char *logTypeRefusal(const LogHeader &header)
{
    if (!isProfile115())
        return header.type == kLogCurrentType ? nullptr : "Old file type!";
    return header.type == kLogCurrentType
               ? "New file type!\nThis log file holds samples of the current format (type 2), which\n"
                 "PC-Program TRM440 V1.15 cannot read. Download it with TR441 (tr441)."
               : nullptr;
}

uint16_t logHeaderCrc(const uint8_t *bytes)
{
    return crc16Of(bytes, kHeaderCrcCovered);
}

int Controller::Dive_GetLogList(uint32_t *list, int max)
{
    wire_.begin(kCmdGetLogList, 0);
    if (wire_.talk() != 0)
        return -1;
    const int count = std::min(wire_.msg().len / kNumberSize, std::max(max, 0));
    for (int i = 0; i < count; ++i)
        list[i] = wire_.getU32(i * kNumberSize);
    return count;
}

int Controller::Dive_GetLogInfo(uint32_t number, LogHeader &header)
{
    wire_.begin(kCmdGetLogInfo, kNumberSize);
    wire_.putU32(0, number);
    if (wire_.talk() != 0)
        return -1;
    // As for a block: a longer reply gives its first bytes; a shorter one is refused.
    if (wire_.msg().len < int(kLogHeaderSize))
        return kLogShortReply;
    if (wire_.msg().data[0] != kLogHeaderMarker)
        return kLogBadMarker;
    std::memcpy(&header, wire_.msg().data, kLogHeaderSize);
    return logHeaderCrc(wire_.msg().data) == header.crc ? 0 : kLogBadCrc;
}

int Controller::Dive_GetLogFile(LogHeader header, uint32_t number, int32_t length, const std::string &path,
                                const LogProgress &progress)
{
    if (const char *refusal = logTypeRefusal(header)) {
        Fehler(link(), refusal);
        return isProfile115() ? kLogNewType : kLogOldType;
    }
    WholeFile file(path);
    std::string error;
    if (!file.open(error)) {
        Fehler(link(), "Cannot create log file!\n" + path);
        return -1;
    }
    if (!file.write(logFileHeaderText(header), error))
        return reportStop(link(), {kLogFileError, 0}, length, path, error);
    if (progress)
        progress(0, length);
    // 64 bits: the next offset of a length near the largest 32-bit value still fits.
    for (int64_t offset = 0; offset < length; offset += kLogBlockSize) {
        const auto count = int32_t(std::min<int64_t>(kLogBlockSize, length - offset));
        const Stop stop = downloadBlock(wire_, file, number, offset, count, error);
        if (stop.result != 0) {
            if (keepsPartialFile(stop.result) && !file.commit(error))
                return reportStop(link(), {kLogFileError, stop.offset}, length, path, error);
            return reportStop(link(), stop, length, path, error);
        }
        if (progress)
            progress(int32_t(stop.offset), length);
    }
    if (!file.commit(error))
        return reportStop(link(), {kLogFileError, length}, length, path, error);
    return 0;
}

int Controller::Dive_DeleteLogFile(const uint32_t *numbers, int count)
{
    if (count < 0 || count > kProtoMaxData / kNumberSize)
        return -1;
    wire_.begin(kCmdDeleteLogFile, uint16_t(count * kNumberSize));
    for (int i = 0; i < count; ++i)
        wire_.putU32(i * kNumberSize, numbers[i]);
    return wire_.exchange(-1);
}
