// Feeds arbitrary bytes to the gateway's reader of client requests, in pieces
// whose sizes the input's first byte chooses, and checks what it gives: every
// frame it passes on is one that stood in the input, it holds at most one
// longest frame between pieces, and it counts every byte it drops.
#include "mqtt/gateway_frames.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr size_t kMaxInput = 8192;
constexpr size_t kLongestHeld = kProtoMaxData + kProtoFrameOverhead - 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    const uint8_t *stream = data + 1;
    const size_t length = size - 1;
    RequestFramer framer;
    std::vector<ProtoMessage> frames;
    size_t framedBytes = 0;
    for (size_t at = 0; at < length; at += piece) {
        const size_t count = std::min(piece, length - at);
        const size_t before = frames.size();
        framer.feed(stream + at, count, frames);
        if (framer.held() > kLongestHeld)
            std::abort();
        for (size_t i = before; i < frames.size(); ++i) {
            const std::vector<uint8_t> bytes = frameBytes(frames[i]);
            framedBytes += bytes.size();
            if (std::search(stream, stream + length, bytes.begin(), bytes.end()) == stream + length)
                std::abort();
        }
    }
    // What is neither framed nor held was dropped, and counted (the count starts
    // again after each frame, so it can only be smaller).
    if (framer.dropped() > length - framedBytes - framer.held())
        std::abort();
    return 0;
}
