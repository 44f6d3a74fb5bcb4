/*
 * Pins the CRC and the frame layout to fixed bytes, so that a change on the wire shows. The step
 * function is compared with its bitwise definition over its whole input range, and complete frames
 * are built from messages and compared with literal bytes, CRC included.
 */
#include "link/crc16.h"
#include "link/proto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
uint16_t crcOf(const std::string &text)
{
    return crc16Of(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// The buffer is cut to the length the builder returns, so a wrong length fails the comparison too.
// The payload must fit msg.data, as memcpy checks nothing.
std::vector<uint8_t> frameOf(uint8_t dest, uint8_t source, uint16_t cmd, const std::string &payload)
{
    ProtoMessage msg{};
    msg.dest = dest;
    msg.source = source;
    msg.cmd = cmd;
    msg.len = uint16_t(payload.size());
    std::memcpy(msg.data, payload.data(), payload.size());
    std::vector<uint8_t> frame(payload.size() + kProtoFrameOverhead);
    frame.resize(size_t(protoBuildFrame(msg, frame.data())));
    return frame;
}
}

TEST(Crc16, CheckValue) { EXPECT_EQ(crcOf("123456789"), 0x6F91); }

// The table's step against the bit-by-bit definition, for every value and byte.
TEST(Crc16, StepEqualsTheBitwiseDefinitionEverywhere)
{
    // 65536 values times 256 bytes are over 16 million steps, so differences are counted and
    // checked once.
    long differing = 0;
    for (unsigned value = 0; value <= 0xFFFF; ++value)
        for (unsigned b = 0; b <= 0xFF; ++b)
            differing += crc16Step(uint16_t(value), uint8_t(b)) != crc16detail::bitwise(uint16_t(value), uint8_t(b));
    EXPECT_EQ(differing, 0);
}

TEST(Crc16, UsesOnlyLowByteOfArgument)
{
    // A step takes the low 8 bits of what it is handed.
    const int withHighBits = 0x1231;
    // 0x1231 keeps 0x31, the character '1'.
    EXPECT_EQ(crc16Step(kCrc16Start, uint8_t(withHighBits)), crcOf("1"));
}

TEST(ProtoFrame, ExampleFrames)
{
    struct Case {
        uint8_t dest, source;
        uint16_t cmd;
        std::string payload;
        std::vector<uint8_t> wire;
    };
    // In the last frame 03 00 is the length, and 90 CF is the CRC 0xCF90, low byte first.
    const Case cases[] = {
        {16, 0, 0x0001, "", {0x02, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7B, 0x56}},
        {16, 0, 0x0200, "", {0x02, 0x10, 0x00, 0x00, 0x02, 0x00, 0x00, 0x78, 0xFF}},
        {0, 16, 0x0001, "abc",
         {0x02, 0x00, 0x10, 0x01, 0x00, 0x03, 0x00, 0x61, 0x62, 0x63, 0x90, 0xCF}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frameOf(c.dest, c.source, c.cmd, c.payload), c.wire) << "cmd " << c.cmd;
}
