// The TCP receiver against its steps written out plainly, over inputs from the
// whole domain: garbage, frames whole, cut short, flipped, too long, error replies.
#include "link/crc16.h"
#include "link/memory_transport.h"
#include "link/proto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {
// Start byte, six header bytes and two CRC bytes: 1 + 6 + 2, a frame without payload.
constexpr size_t kMinimalFrame = 9;
// Destination, source, then command and length with the low byte first; the start byte is not
// counted.
constexpr size_t kHeader = 6;

ProtoMessage request()
{
    ProtoMessage msg{};
    msg.dest = kNodeController;
    msg.source = kNodePc;
    msg.cmd = 0x0200;
    return msg;
}

// Filled by both the plain steps and the real receiver, so that the two can be compared. The
// command and length may be set on a failure too, but the test compares them only on success.
struct Outcome {
    int result = 0;
    size_t left = 0;  // bytes still buffered
    uint16_t cmd = 0;
    uint16_t len = 0;
    std::vector<uint8_t> payload;  // on success
};

// The receiver's steps, one by one, on a buffer that never grows (nothing waits).
Outcome stepByStep(const std::vector<uint8_t> &in, const ProtoMessage &asked)
{
    Outcome out;
    size_t at = 0;
    const auto left = [&] { return in.size() - at; };
    const auto done = [&](int result) {
        out.result = result;
        out.left = left();
        return out;
    };
    // Too few bytes for any frame: nothing is consumed, so all of them stay buffered.
    if (in.size() < kMinimalFrame)
        return done(kProtoNoLinkOrNoStart);
    // Consumes everything up to and including the first start byte. With none, the whole input is
    // gone and the header check below fails on 0 bytes left.
    for (size_t n = in.size(); n > 0; --n)
        if (in[at++] == kProtoStartByte)
            break;
    if (left() < kHeader)
        return done(kProtoNoLinkOrNoStart);
    const uint8_t *header = &in[at];
    at += kHeader;
    out.cmd = uint16_t(header[2] | header[3] << 8);
    out.len = uint16_t(header[4] | header[5] << 8);
    // The header is already consumed here but the payload is not: a length of 5 with 4 bytes
    // behind it leaves those 4.
    if (out.len > kProtoMaxData || left() < out.len)
        return done(kProtoShortPayload);
    const uint8_t *payload = &in[at];
    at += out.len;
    // The payload is gone by now, so a missing CRC leaves 0 or 1 byte.
    if (left() < 2)
        return done(kProtoCrcMismatch);
    // The CRC runs over header and payload, without the start byte.
    uint16_t crc = kCrc16Start;
    for (size_t i = 0; i < kHeader; ++i)
        crc = crc16Step(crc, header[i]);
    for (size_t i = 0; i < out.len; ++i)
        crc = crc16Step(crc, payload[i]);
    const uint16_t received = uint16_t(in[at] | in[at + 1] << 8);
    at += 2;
    // Checked before the addresses, so a frame with a damaged destination byte counts as a CRC
    // mismatch, not as one for another node.
    if (received != crc)
        return done(kProtoCrcMismatch);
    if (header[0] != kNodePc)
        return done(kProtoNotForPc);
    if (header[1] != asked.dest)
        return done(kProtoWrongNode);
    if (out.cmd == asked.cmd) {
        out.payload.assign(payload, payload + out.len);
        return done(kProtoOk);
    }
    // The first four payload bytes, low byte first, become the result itself: 05 00 00 00 gives 5.
    // The unsigned casts keep the top byte's shift out of the sign bit.
    if (out.cmd == kCmdErrorReply)
        return done(out.len < 4 ? kProtoShortPayload
                                : int32_t(uint32_t(payload[0]) | uint32_t(payload[1]) << 8 |
                                          uint32_t(payload[2]) << 16 | uint32_t(payload[3]) << 24));
    return done(kProtoWrongCommand);
}

// Works on a copy, since the receiver writes the reply over the request it is given.
Outcome received(const std::vector<uint8_t> &in, const ProtoMessage &asked)
{
    MemoryTransport line(MemoryTransport::Style::Buffered);
    line.supply(in.data(), in.size());
    ProtoMessage msg = asked;
    Outcome out;
    out.result = line.receive(msg);
    out.left = line.pending();
    out.cmd = msg.cmd;
    out.len = msg.len;
    if (out.result == kProtoOk)
        out.payload.assign(msg.data, msg.data + msg.len);
    return out;
}

// A frame as a controller might send it, then spoiled in one of many ways.
std::vector<uint8_t> drawInput(std::mt19937 &random)
{
    // Gives 0 to n - 1. A plain remainder, unlike the library's distributions, draws the same
    // values with every standard library, so a failing input's number can be found again.
    const auto below = [&](unsigned n) { return unsigned(random() % n); };
    std::vector<uint8_t> in;
    if (below(4) == 0) {
        in.resize(below(64));
        for (uint8_t &b : in)
            b = uint8_t(random());
        return in;
    }
    // Stray start bytes among the junk make the receiver take its header from the wrong place.
    for (unsigned n = below(3) == 0 ? below(6) : 0; n > 0; --n)
        in.push_back(below(3) == 0 ? kProtoStartByte : uint8_t(random()));
    const uint16_t cmds[] = {0x0200, kCmdErrorReply, 0x0001, uint16_t(random())};
    const uint16_t cmd = cmds[below(4)];
    // Mostly 0 to 8 bytes, so that good replies stay frequent; one in eight is any 16-bit value.
    const uint16_t len = below(8) == 0 ? uint16_t(random()) : uint16_t(below(16) == 0 ? below(1100) : below(9));
    const uint8_t header[] = {uint8_t(below(8) == 0 ? random() : kNodePc),
                              uint8_t(below(8) == 0 ? random() : kNodeController),
                              uint8_t(cmd), uint8_t(cmd >> 8), uint8_t(len), uint8_t(len >> 8)};
    in.push_back(kProtoStartByte);
    in.insert(in.end(), header, header + kHeader);
    uint16_t crc = kCrc16Start;
    for (uint8_t b : header)
        crc = crc16Step(crc, b);
    // The payload stops at 1100 bytes even where the length field claims more, such as 60000.
    for (unsigned i = 0; i < std::min<unsigned>(len, 1100); ++i) {
        in.push_back(uint8_t(random()));
        crc = crc16Step(crc, in.back());
    }
    in.push_back(uint8_t(crc));
    in.push_back(uint8_t(crc >> 8));
    if (below(4) == 0)
        in.resize(below(unsigned(in.size()) + 1));
    // XOR with 1 to 255, never 0, so the chosen byte really changes.
    if (below(6) == 0 && !in.empty())
        in[below(unsigned(in.size()))] ^= uint8_t(1 + below(255));
    // Bytes after a good frame have to stay in the buffer, which the comparison of what is left
    // checks.
    for (unsigned n = below(4) == 0 ? below(12) : 0; n > 0; --n)
        in.push_back(uint8_t(random()));
    return in;
}
}

TEST(BufferedReceiver, FollowsItsStepsOverTheWholeDomain)
{
    std::mt19937 random(20270103);
    const ProtoMessage asked = request();
    int mismatches = 0;
    int whole = 0;
    // Ends after five mismatches, so a broken receiver does not flood the log.
    for (int i = 0; i < 50000 && mismatches < 5; ++i) {
        const std::vector<uint8_t> in = drawInput(random);
        const Outcome expected = stepByStep(in, asked);
        const Outcome got = received(in, asked);
        whole += expected.result == kProtoOk;
        const bool same = got.result == expected.result && got.left == expected.left
                          && (expected.result != kProtoOk
                              || (got.cmd == expected.cmd && got.len == expected.len && got.payload == expected.payload));
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << "input " << i << " of " << in.size() << " bytes: result " << got.result << " (expected "
                          << expected.result << "), " << got.left << " bytes left (expected " << expected.left << ")";
        }
    }
    // The draw reaches good replies too, not only faults.
    EXPECT_GT(whole, 1000);
}
