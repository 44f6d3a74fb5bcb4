#pragma once

#include <cstdint>

// CRC-16/MCRF4XX (reflected polynomial 0x8408, start 0xFFFF, no final XOR).
// The running value lives in one program-wide accumulator: set it to 0xFFFF,
// feed each byte through crc16, then read it.
extern uint16_t crc16Accu;

// Updates crc16Accu with the low 8 bits of b. The result carries no meaning.
int crc16(int b);
