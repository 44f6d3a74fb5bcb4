#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/MCRF4XX (reflected polynomial 0x8408, start 0xFFFF, no final XOR). The
// running value is the caller's: links working side by side never mix their sums.
inline constexpr uint16_t kCrc16Start = 0xFFFF;

namespace crc16detail {
// The reflected polynomial's work on one byte, bit by bit: the definition.
constexpr uint16_t bitwise(uint16_t value, uint8_t b)
{
    unsigned x = value ^ b;
    for (int bit = 0; bit < 8; ++bit)
        x = (x & 1u) ? (x >> 1) ^ 0x8408u : x >> 1;
    return uint16_t(x);
}

struct Table {
    uint16_t entry[256];
};

constexpr Table makeTable()
{
    Table table{};
    for (unsigned i = 0; i < 256; ++i)
        table.entry[i] = bitwise(0, uint8_t(i));
    return table;
}

inline constexpr Table kTable = makeTable();
}

// One step of the CRC: value updated with byte b, one table look-up per byte.
constexpr uint16_t crc16Step(uint16_t value, uint8_t b)
{
    return uint16_t((value >> 8) ^ crc16detail::kTable.entry[(value ^ b) & 0xFFu]);
}

// The CRC of count bytes, from the start value.
uint16_t crc16Of(const uint8_t *bytes, size_t count);
