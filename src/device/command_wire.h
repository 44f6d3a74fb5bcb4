#pragma once

// The steps every command shares, on one link: start a request in the link's
// record, put little-endian values into its payload, exchange it, take values out
// of the reply. Payload bytes are assembled one by one, never through casts of the
// buffer.

#include "link/link.h"
#include "link/proto.h"

#include <cstdint>
#include <cstring>

class CommandWire {
public:
    explicit CommandWire(Link &link) : link_(link) {}

    Link &link() const { return link_; }
    ProtoMessage &msg() const { return link_.message(); }

    // The record addressed to the controller with cmd and len payload bytes.
    void begin(uint16_t cmd, uint16_t len) const
    {
        msg().dest = kNodeController;
        msg().source = kNodePc;
        msg().cmd = cmd;
        msg().len = len;
    }

    // One exchange of the record; the reply (or the request, after a failure) is left in it.
    int talk() const { return link_.exchange(msg()); }

    // One exchange; failedResult when it fails, else 0.
    int exchange(int failedResult) const { return talk() == 0 ? 0 : failedResult; }

    bool replyLength(int expected) const { return msg().len == expected; }

    void putU8(int offset, uint32_t value) const { msg().data[offset] = uint8_t(value); }

    void putU16(int offset, uint32_t value) const
    {
        msg().data[offset] = uint8_t(value);
        msg().data[offset + 1] = uint8_t(value >> 8);
    }

    void putU32(int offset, uint32_t value) const
    {
        for (int i = 0; i < 4; ++i)
            msg().data[offset + i] = uint8_t(value >> (8 * i));
    }

    uint8_t getU8(int offset) const { return msg().data[offset]; }

    uint16_t getU16(int offset) const { return uint16_t(msg().data[offset] | msg().data[offset + 1] << 8); }

    int16_t getI16(int offset) const { return int16_t(getU16(offset)); }

    uint32_t getU32(int offset) const
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | msg().data[offset + i];
        return value;
    }

    int32_t getI32(int offset) const { return int32_t(getU32(offset)); }

    float getF32(int offset) const
    {
        const uint32_t bits = getU32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    Link &link_;
};
