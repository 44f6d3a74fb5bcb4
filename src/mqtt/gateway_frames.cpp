/*
 * Cuts a byte stream into checked frames and builds frames from messages. Bytes gather in held_,
 * and next walks them from the front, asking frameAt at each start byte whether a good frame, an
 * incomplete one or none begins there. What it has passed is erased at the end, so an unfinished
 * frame stays at the front for the next call.
 */
#include "mqtt/gateway_frames.h"

#include "link/crc16.h"

#include <cstring>

namespace {
constexpr size_t kHeaderEnd = 7;  // start byte and the 6 header bytes

uint16_t frameCrc(const uint8_t *headerAndPayload, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i)
        crc = crc16Step(crc, headerAndPayload[i]);
    return crc;
}

ProtoMessage messageOf(const uint8_t *frame)
{
    ProtoMessage msg{};
    msg.dest = frame[1];
    msg.source = frame[2];
    msg.cmd = uint16_t(frame[3] | frame[4] << 8);
    msg.len = uint16_t(frame[5] | frame[6] << 8);
    std::memcpy(msg.data, frame + kHeaderEnd, msg.len);
    msg.crc = uint16_t(frame[kHeaderEnd + msg.len] | frame[kHeaderEnd + msg.len + 1] << 8);
    return msg;
}
}

long RequestFramer::frameAt(size_t start) const
{
    const size_t available = held_.size() - start;
    if (available < kHeaderEnd)
        return 0;
    const uint8_t *frame = held_.data() + start;
    const size_t len = size_t(frame[5] | frame[6] << 8);
    // Refused before waiting for the payload; this also bounds the copy in messageOf, which checks
    // no length itself.
    if (len > size_t(kProtoMaxData))
        return -1;
    const size_t total = len + kProtoFrameOverhead;
    if (available < total)
        return 0;
    // For len 4 the CRC bytes are frame[11] and frame[12]. The CRC runs over the 6 header bytes
    // and the payload, without the start byte.
    const uint16_t sent = uint16_t(frame[kHeaderEnd + len] | frame[kHeaderEnd + len + 1] << 8);
    return frameCrc(frame + 1, len + 6) == sent ? long(total) : -1;
}

void RequestFramer::feed(const uint8_t *bytes, size_t count, std::vector<ProtoMessage> &frames)
{
    add(bytes, count);
    while (const std::optional<ProtoMessage> frame = next())
        frames.push_back(*frame);
}

void RequestFramer::add(const uint8_t *bytes, size_t count) { held_.insert(held_.end(), bytes, bytes + count); }

// Without this, a start byte whose length promises more bytes than arrive would keep next waiting.
// The bytes behind it are looked at again only when next is called.
void RequestFramer::giveUpHeld()
{
    if (held_.empty())
        return;
    held_.erase(held_.begin());
    ++dropped_;
}

std::optional<ProtoMessage> RequestFramer::next()
{
    std::optional<ProtoMessage> frame;
    size_t start = 0;
    while (start < held_.size() && !frame) {
        const long length = held_[start] == kProtoStartByte ? frameAt(start) : -1;
        if (length == 0)
            break;
        if (length < 0) {
            // Not a frame: the byte is dropped, the hunt goes on behind it.
            ++start;
            ++dropped_;
            continue;
        }
        frame = messageOf(held_.data() + start);
        start += size_t(length);
        // Only a good frame resets the count, so it measures an unbroken run of garbage across
        // calls.
        dropped_ = 0;
    }
    held_.erase(held_.begin(), held_.begin() + long(start));
    return frame;
}

std::vector<uint8_t> frameBytes(ProtoMessage msg)
{
    std::vector<uint8_t> frame(size_t(msg.len) + kProtoFrameOverhead);
    protoBuildFrame(msg, frame.data());
    return frame;
}
