#pragma once

#include <cstdint>

// CRC-16/MCRF4XX (reflected polynomial 0x8408, start 0xFFFF, no final XOR).
// The running value lives in an accumulator: set it to 0xFFFF, feed each byte
// through crc16, then read it. Each thread has its own accumulator, so links
// working side by side never mix their sums.
extern thread_local uint16_t crc16Accu;

// Updates crc16Accu with the low 8 bits of b. The result carries no meaning.
int crc16(int b);

// One step of the same CRC on a running value the caller keeps.
constexpr uint16_t crc16Step(uint16_t value, uint8_t b)
{
    const unsigned x = (value ^ unsigned(b)) & 0xFFFFu;
    const unsigned t = (x ^ (x << 4)) & 0xFFu;
    return uint16_t((x >> 8) ^ (t << 8) ^ (t << 3) ^ (t >> 4));
}
