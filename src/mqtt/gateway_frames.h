#pragma once

#include "link/proto.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Splits what a gateway client sends into request frames. A frame counts only
// when it is complete and its CRC is right; every byte that starts no such frame
// is dropped, as the controller drops it, and the hunt for the next start byte
// goes on right after it. Fed with feed, it holds at most one longest frame
// between calls; fed with add, it holds what was added until next takes it, so
// that a reader takes no more frames than it has room for.
class RequestFramer {
public:
    // Takes count more bytes and appends every frame they complete, in order.
    void feed(const uint8_t *bytes, size_t count, std::vector<ProtoMessage> &frames);
    // Takes count more bytes without looking at them yet.
    void add(const uint8_t *bytes, size_t count);
    // The first frame among the bytes held, which it then holds no more; nothing
    // when more bytes are needed for one.
    std::optional<ProtoMessage> next();
    // Gives up the frame begun in the bytes held (a client that fell silent in
    // its middle): its start byte is dropped and the hunt goes on behind it.
    void giveUpHeld();
    // Bytes dropped since the last good frame (or since the start).
    size_t dropped() const { return dropped_; }
    // Bytes kept for a frame not yet complete.
    size_t held() const { return held_.size(); }

private:
    // Looks at the bytes from start on: the length of a good frame there, 0 when
    // more bytes are needed, -1 when no good frame starts there.
    long frameAt(size_t start) const;

    std::vector<uint8_t> held_;
    size_t dropped_ = 0;
};

// The frame of msg as it goes on the wire (len + 9 bytes).
std::vector<uint8_t> frameBytes(ProtoMessage msg);
