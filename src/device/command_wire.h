#pragma once

// The steps every command function shares: start a request in protoMsg, put
// little-endian values into its payload, exchange it, take values out of the reply.
// Payload bytes are assembled one by one, never through casts of the buffer.

#include "link/proto.h"

#include <cstdint>
#include <cstring>

namespace wire {

// protoMsg addressed to the controller with cmd and len payload bytes.
inline void begin(uint16_t cmd, uint16_t len)
{
    protoMsg().dest = kNodeController;
    protoMsg().source = kNodePc;
    protoMsg().cmd = cmd;
    protoMsg().len = len;
}

inline int talk() { return protoTalk(protoMsg()); }

// One exchange; failedResult when it fails, else 0.
inline int exchange(int failedResult) { return talk() == 0 ? 0 : failedResult; }

inline bool replyLength(int expected) { return protoMsg().len == expected; }

inline void putU8(int offset, uint32_t value) { protoMsg().data[offset] = uint8_t(value); }

inline void putU16(int offset, uint32_t value)
{
    protoMsg().data[offset] = uint8_t(value);
    protoMsg().data[offset + 1] = uint8_t(value >> 8);
}

inline void putU32(int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        protoMsg().data[offset + i] = uint8_t(value >> (8 * i));
}

inline uint8_t getU8(int offset) { return protoMsg().data[offset]; }

inline uint16_t getU16(int offset)
{
    return uint16_t(protoMsg().data[offset] | protoMsg().data[offset + 1] << 8);
}

inline int16_t getI16(int offset) { return int16_t(getU16(offset)); }

inline uint32_t getU32(int offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | protoMsg().data[offset + i];
    return value;
}

inline int32_t getI32(int offset) { return int32_t(getU32(offset)); }

inline float getF32(int offset)
{
    const uint32_t bits = getU32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}
