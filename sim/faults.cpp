/*
 * Decides which requests go unanswered, get an error reply or have a flash write altered, and
 * turns correct replies into the damaged bytes a misbehaving controller would send. For each
 * request dropRequest comes first: it counts the request and leaves its verdict in faultHits_.
 * wireFor reads that verdict afterwards, so calling it for a request that was not counted would
 * apply the previous one's verdict. set swaps the faults and restarts the count.
 */
#include "faults.h"

#include <algorithm>

namespace {

constexpr uint8_t kWrongSourceNode = 0x11;
constexpr uint8_t kWrongDestNode = 1;
constexpr uint16_t kOversizeLen = 2000;
constexpr size_t kOversizeTrailer = 16;
constexpr uint16_t kMissingPayloadBytes = 4;

void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Any code but the request's and the error code 0xFFFF.
uint16_t otherCommand(uint16_t cmd)
{
    // Both ends of the range come out as 0: 0xFFFE + 1 would be the error code, and 0xFFFF + 1
    // wraps in the cast.
    const uint16_t other = uint16_t(cmd + 1);
    return other == kSimErrorCmd ? 0 : other;
}

std::vector<uint8_t> shortHeader(const SimFrame &reply)
{
    const auto header = simHeader(reply.dest, reply.source, reply.cmd, uint16_t(reply.payload.size()));
    return {kSimStartByte, header[0], header[1], header[2]};
}

std::vector<uint8_t> shortPayload(const SimFrame &reply)
{
    // A 10-byte payload is announced as 14 and no CRC follows, so the receiver is left waiting for
    // 6 more bytes.
    const uint16_t announced = uint16_t(reply.payload.size() + kMissingPayloadBytes);
    std::vector<uint8_t> wire{kSimStartByte};
    append(wire, simHeader(reply.dest, reply.source, reply.cmd, announced));
    append(wire, reply.payload);
    return wire;
}

std::vector<uint8_t> oversizeLen(const SimFrame &reply)
{
    std::vector<uint8_t> wire{kSimStartByte};
    append(wire, simHeader(reply.dest, reply.source, reply.cmd, kOversizeLen));
    wire.resize(wire.size() + kOversizeTrailer, 0xAA);
    return wire;
}

std::vector<uint8_t> shapedFrame(ReplyFault fault, SimFrame reply)
{
    switch (fault) {
    case ReplyFault::None:
        break;
    case ReplyFault::BadCrc: {
        auto wire = encodeSimFrame(reply);
        // Flipping bits of the last CRC byte guarantees a mismatch while length and header stay
        // correct.
        wire.back() ^= 0xFF;
        return wire;
    }
    case ReplyFault::WrongSource:
        reply.source = kWrongSourceNode;
        break;
    case ReplyFault::WrongDest:
        reply.dest = kWrongDestNode;
        break;
    case ReplyFault::WrongCommand:
        reply.cmd = otherCommand(reply.cmd);
        break;
    case ReplyFault::ShortHeader:
        return shortHeader(reply);
    case ReplyFault::ShortPayload:
        return shortPayload(reply);
    case ReplyFault::OversizeLen:
        return oversizeLen(reply);
    }
    return encodeSimFrame(reply);
}

} // namespace

void SimFaultState::set(const SimFaults &faults)
{
    faults_ = faults;
    requestCount_ = 0;
}

bool SimFaultState::dropRequest(uint16_t cmd)
{
    // A negative faultCmd matches every command; a request that does not match leaves below
    // uncounted, and its reply stays unshaped.
    faultHits_ = faults_.faultCmd < 0 || faults_.faultCmd == int(cmd);
    if (!faultHits_)
        return false;
    ++requestCount_;
    // With faultEveryNth 3 the counted requests 3, 6 and 9 are hit; the test for 1 or less also
    // keeps 0 out of the modulo.
    faultHits_ = faults_.faultEveryNth <= 1 || requestCount_ % faults_.faultEveryNth == 0;
    if (faults_.silent)
        return true;
    return faults_.dropEveryNth > 0 && requestCount_ % faults_.dropEveryNth == 0;
}

std::optional<SimReply> SimFaultState::errorReplyFor(uint16_t cmd) const
{
    constexpr int kEveryCommand = 65536;
    if (faults_.errorReplyCmd != kEveryCommand && faults_.errorReplyCmd != int(cmd))
        return std::nullopt;
    SimReply reply = simErrorReply(faults_.errorCode);
    // The upper bound is the full payload, so this can shorten the error code but not lengthen it.
    reply.payload.resize(std::clamp<size_t>(faults_.errorCodeBytes, 0, reply.payload.size()));
    return reply;
}

std::optional<SimFrame> SimFaultState::corrupted(const SimFrame &request) const
{
    constexpr uint16_t kFlashWrite = 0xFF02;
    constexpr size_t kAddressBytes = 4;
    if (faults_.corruptWriteAt == 0 || request.cmd != kFlashWrite || request.payload.size() <= kAddressBytes)
        return std::nullopt;
    const auto &p = request.payload;
    // The address is little-endian: bytes 00 01 02 08 give 0x08020100.
    const uint32_t address = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (address != faults_.corruptWriteAt)
        return std::nullopt;
    SimFrame changed = request;
    changed.payload[kAddressBytes] ^= 0x01;
    return changed;
}

std::vector<uint8_t> SimFaultState::wireFor(const SimFrame &reply) const
{
    std::vector<uint8_t> wire(faults_.noiseBeforeReply.begin(), faults_.noiseBeforeReply.end());
    append(wire, shapedFrame(faultHits_ ? faults_.fault : ReplyFault::None, reply));
    return wire;
}
