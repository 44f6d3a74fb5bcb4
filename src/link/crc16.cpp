#include "link/crc16.h"

uint16_t crc16Accu = 0xFFFF;

int crc16(int b)
{
    const unsigned x = (crc16Accu ^ unsigned(b & 0xFF)) & 0xFFFFu;
    const unsigned t = (x ^ (x << 4)) & 0xFFu;
    crc16Accu = uint16_t((x >> 8) ^ (t << 8) ^ (t << 3) ^ (t >> 4));
    return crc16Accu;
}
