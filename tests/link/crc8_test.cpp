/*
 * Checks crc8_get() against fixed values, for split input and for empty or null data.
 */
#include "link/crc8.h"

#include <gtest/gtest.h>

#include <string>

namespace {
uint8_t crcOf(uint8_t init, const std::string &text)
{
    return crc8_get(init, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}
}

TEST(Crc8, CatalogueValues)
{
    EXPECT_EQ(crcOf(0, "123456789"), 0xF4);
    EXPECT_EQ(crcOf(0, std::string(1, '\x01')), 0x07);
    EXPECT_EQ(crcOf(0, std::string(1, '\x80')), 0x89);
}

TEST(Crc8, StartValueCarriesAcrossPieces)
{
    EXPECT_EQ(crcOf(crcOf(0, "1234"), "56789"), 0xF4);
    // With no bytes to process the start value comes back unchanged, which lets a result serve as
    // the next start value.
    for (int init : {0x00, 0x5A, 0xFF})
        EXPECT_EQ(crcOf(uint8_t(init), ""), init);
    EXPECT_NE(crcOf(0x5A, "123456789"), 0xF4);
}

TEST(Crc8, NullDataGivesZero) { EXPECT_EQ(crc8_get(0x5A, nullptr, 9), 0); }
