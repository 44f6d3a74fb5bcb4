#pragma once

// The text log file (".trl") a downloaded log file becomes, in the running
// profile's format. Numbers are written with '.' whatever the locale.

#include "device/log_files.h"

#include <cstdint>
#include <string>

// "20YY-MM-DD - hh:mm:ss": the start of the recording, as the list and the file show it.
std::string logStartText(const LogHeader &header);

// The lines in front of the samples: title with the start, mode, interval,
// sample count and the column titles.
std::string logFileHeaderText(const LogHeader &header);

// Checks one 8-byte sample, the marker before the CRC-8: 0 and its line in
// line, else kLogBadMarker or kLogBadCrc with line left as it was.
int logSampleLine(const uint8_t *sample, std::string &line);
