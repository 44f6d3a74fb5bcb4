#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/MCRF4XX (reflected polynomial 0x8408, start 0xFFFF, no final XOR). The
// running value is the caller's: links working side by side never mix their sums.
inline constexpr uint16_t kCrc16Start = 0xFFFF;

// One step of the CRC: value updated with byte b.
constexpr uint16_t crc16Step(uint16_t value, uint8_t b)
{
    const unsigned x = (value ^ unsigned(b)) & 0xFFFFu;
    const unsigned t = (x ^ (x << 4)) & 0xFFu;
    return uint16_t((x >> 8) ^ (t << 8) ^ (t << 3) ^ (t >> 4));
}

// The CRC of count bytes, from the start value.
uint16_t crc16Of(const uint8_t *bytes, size_t count);
