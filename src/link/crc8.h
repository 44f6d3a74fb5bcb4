#pragma once

#include <cstddef>
#include <cstdint>

// CRC-8, polynomial 0x07, MSB first, no reflection, no final XOR; the register
// starts at init (init 0 is CRC-8/SMBUS). A null data pointer gives 0.
uint8_t crc8_get(uint8_t init, const uint8_t *data, size_t length);
