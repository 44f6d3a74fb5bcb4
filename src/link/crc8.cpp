/*
 * Computes a CRC-8 byte by byte with a table built at compile time; the returned register can
 * serve as init for the next piece of data.
 */
#include "link/crc8.h"

#include <array>

namespace {
constexpr uint8_t kPolynomial = 0x07;

constexpr std::array<uint8_t, 256> makeTable()
{
    std::array<uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned reg = value;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x80) ? ((reg << 1) ^ kPolynomial) : (reg << 1);
        // Bits shifted past bit 7 pile up in reg; the cast drops them.
        table[value] = uint8_t(reg);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kTable = makeTable();
static_assert(kTable[0x01] == 0x07 && kTable[0x80] == 0x89);
}

uint8_t crc8_get(uint8_t init, const uint8_t *data, size_t length)
{
    if (data == nullptr)
        return 0;
    uint8_t reg = init;
    for (size_t i = 0; i < length; ++i)
        reg = kTable[reg ^ data[i]];
    return reg;
}
