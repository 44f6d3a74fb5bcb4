// Intel HEX written from flash bytes, read back by the firmware update's own reader.
#include "firmware/hex_image.h"
#include "firmware/hex_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> randomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes)
        b = uint8_t(random());
    return bytes;
}
}

// Pieces at the window's edges, unaligned and across 64 KiB boundaries: each
// loads back to the same bytes at the same addresses, and nothing else.
TEST(HexWriter, ReadsBackByteForByte)
{
    const struct {
        uint32_t address;
        size_t count;
    } cases[] = {
        {kFlashFirst, 1},
        {kFlashFirst, 16},
        {kFlashFirst + 3, 33},
        {0x0802FFF9, 20},          // across a 64 KiB boundary, mid-record
        {0x0803FFF0, 0x10010},     // a whole segment and a bit
        {kFlashLast, 1},
        {kFlashLast - 299, 300},
    };
    HexImage image;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const std::vector<uint8_t> bytes = randomBytes(c.count, c.address);
        const std::string text = intelHexText(c.address, bytes.data(), bytes.size());
        ASSERT_EQ(image.loadIntelHex(text), kHexOk) << text.substr(0, 200);
        EXPECT_EQ(image.loadedBytes(), int32_t(c.count));
        uint32_t lowest = 0, highest = 0;
        ASSERT_TRUE(image.writtenRange(lowest, highest));
        EXPECT_EQ(lowest, c.address);
        EXPECT_EQ(highest, c.address + c.count - 1);
        EXPECT_EQ(std::memcmp(image.bytes() + (c.address - kFlashFirst), bytes.data(), c.count), 0);
        EXPECT_EQ(text.substr(text.size() - 12), ":00000001FF\n");
    }
}

// The records as a reader of any make expects them.
TEST(HexWriter, Records)
{
    const uint8_t bytes[] = {0x00, 0x01, 0x02, 0xFF};
    EXPECT_EQ(intelHexText(0x0802FFFE, bytes, sizeof bytes),
              ":020000040802F0\n"
              ":02FFFE00000100\n"
              ":020000040803EF\n"
              ":0200000002FFFD\n"
              ":00000001FF\n");
}
