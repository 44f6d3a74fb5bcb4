/*
 * Steps the calling thread's accumulator by the low byte of b.
 */
#include "link/crc16.h"

thread_local uint16_t crc16Accu = 0xFFFF;

int crc16(int b)
{
    crc16Accu = crc16Step(crc16Accu, uint8_t(b & 0xFF));
    return crc16Accu;
}
