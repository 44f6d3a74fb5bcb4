// Arbitrary bytes as a log header followed by sample data, as the controller
// sends them: the header checked and written as the text log file's first lines,
// every 8-byte sample checked and written as a line, in both profiles.
#include "device/log_files.h"
#include "device/log_text.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void writeAsText(const LogHeader &header, const uint8_t *samples, size_t size)
{
    const std::string head = logFileHeaderText(header);
    check(std::count(head.begin(), head.end(), '\n') == 5 && head.back() == '\n');
    const long tabs = isProfile115() ? 2 : 3;
    for (size_t at = 0; at + kLogSampleSize <= size; at += kLogSampleSize) {
        std::string line = "unchanged";
        const int result = logSampleLine(samples + at, line);
        if (result != 0) {
            check((result == kLogBadMarker || result == kLogBadCrc) && line == "unchanged");
            continue;
        }
        check(samples[at] == kLogSampleMarker);
        check(std::count(line.begin(), line.end(), '\t') == tabs && line.back() == '\n');
        check(line.find(',') == std::string::npos);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kLogHeaderSize)
        return 0;
    LogHeader header;
    std::memcpy(&header, data, kLogHeaderSize);
    logHeaderCrc(data);
    check(logStartText(header).size() <= 34);
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        writeAsText(header, data + kLogHeaderSize, size - kLogHeaderSize);
    }
    setProfile(Profile::V1_22);
    return 0;
}
