/*
 * Folds the bytes in order through crc16Step; none give kCrc16Start.
 */
#include "link/crc16.h"

uint16_t crc16Of(const uint8_t *bytes, size_t count)
{
    uint16_t value = kCrc16Start;
    for (size_t i = 0; i < count; ++i)
        value = crc16Step(value, bytes[i]);
    return value;
}
