#include "device/log_text.h"

#include "link/crc8.h"
#include "platform/profile.h"

#include <cstdio>

namespace {
constexpr size_t kCrcCoveredBytes = 7;

uint16_t u16(const uint8_t *bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

// A value in tenths with one decimal, as "%.1f" of value / 10 gives it in the C locale.
std::string tenths(unsigned value)
{
    return std::to_string(value / 10) + '.' + char('0' + value % 10);
}

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// Sample bytes: marker, IO state, pressure (0.1 mbar), setpoint (0.1 mbar), speed, CRC-8.
std::string sampleLine(const uint8_t *sample)
{
    return tenths(u16(sample + 2)) + '\t' + tenths(u16(sample + 4)) + '\t' + std::to_string(sample[6]) + '\t'
           + hexByte(sample[1]) + '\n';
}

// Profile 1.15: marker, IO state, pressure (whole mbar), speed at byte 4, CRC-8 at byte 7.
std::string sampleLine115(const uint8_t *sample)
{
    return std::to_string(u16(sample + 2)) + '\t' + std::to_string(sample[4]) + '\t' + hexByte(sample[1]) + '\n';
}
}

std::string logStartText(const LogHeader &header)
{
    char text[40];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d - %02d:%02d:%02d", header.year, header.month, header.day,
                  header.hour, header.minute, header.second);
    return text;
}

std::string logFileHeaderText(const LogHeader &header)
{
    const bool p115 = isProfile115();
    return std::string(p115 ? "TRM440" : "TR441") + " log file from " + logStartText(header) + '\n'
           + "Mode " + std::to_string(header.mode) + '\n'
           + "Intervall: " + std::to_string(header.interval) + " sec\n"
           + "Samples: " + std::to_string(logSampleCount(header)) + '\n'
           + (p115 ? "Pressure [mbar]\tSpeed [%]\tIO-State\n"
                   : "Pressure [mbar]\tSetpoint [mbar]\tSpeed [%]\tIO-State\n");
}

int logSampleLine(const uint8_t *sample, std::string &line)
{
    if (sample[0] != kLogSampleMarker)
        return kLogBadMarker;
    if (crc8_get(0, sample, kCrcCoveredBytes) != sample[7])
        return kLogBadCrc;
    line = isProfile115() ? sampleLine115(sample) : sampleLine(sample);
    return 0;
}
