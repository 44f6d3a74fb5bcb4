/*
 * Checks the conversion between the raw bytes of the settings and factory records and their
 * structs, and the helpers that work on the decoded structs. The tests place values at fixed byte
 * offsets or fill a record with repeatable random bytes, decode it, and compare fields or the
 * bytes encoded again. The other tests start from a zeroed struct and cover the program step
 * count, the calibration copy and the device name, or convert interval values directly. The
 * interval conversion depends on the global profile, so those cases run under a guard that sets it
 * back to 1.22.
 */
#include "device/records.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

namespace {
// The standard fixes the output of mt19937 for a given seed, so a failure shows the same bytes on
// every run. Each byte is the low eight bits of one generated number.
template <size_t N>
std::array<uint8_t, N> randomBytes(unsigned seed)
{
    std::mt19937 gen(seed);
    std::array<uint8_t, N> bytes{};
    for (uint8_t &b : bytes)
        b = uint8_t(gen());
    return bytes;
}

// The explicit template argument decides how many bytes are written. They are copied in the host's
// order, so the offsets test expects a little-endian host.
template <typename T>
void put(uint8_t *bytes, size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof value);
}

// The destructor sets 1.22 and not the profile that was active before, so guards are not meant to
// be nested.
struct ProfileGuard {
    explicit ProfileGuard(Profile profile) { setProfile(profile); }
    ~ProfileGuard() { setProfile(Profile::V1_22); }
};
}

TEST(Records, FieldsSitAtTheirWireOffsetsLittleEndian)
{
    std::array<uint8_t, kSettingsRecordSize> bytes{};
    put<uint32_t>(bytes.data(), 0, 14400);
    put<float>(bytes.data(), 16, -12.5f);
    // Steps are 8 bytes each from offset 28, time first and pressure 4 bytes later. The last of 20
    // steps is at 28 + 19 * 8 = 180 and ends at byte 187. The four different bytes of the value
    // would reveal a wrong byte order.
    put<uint32_t>(bytes.data(), 28 + 19 * 8, 0x01020304);
    put<float>(bytes.data(), 28 + 19 * 8 + 4, 950.0f);
    bytes[189] = 7;
    put<uint16_t>(bytes.data(), 204, 600);
    put<float>(bytes.data(), 208, 1013.0f);
    put<uint16_t>(bytes.data(), 222, 1250);
    put<uint16_t>(bytes.data(), 224, 90);
    bytes[230] = 1;

    SettingsRecord settings{};
    ASSERT_TRUE(decodeSettingsRecord(bytes.data(), bytes.size(), settings));
    EXPECT_EQ(settings.manuHoldTime, 14400u);
    EXPECT_EQ(settings.autoRampPressure, -12.5f);
    EXPECT_EQ(settings.progSteps[19].stepTime, 0x01020304u);
    EXPECT_EQ(settings.progSteps[19].stepPressure, 950.0f);
    EXPECT_EQ(settings.progStepCount, 7);
    EXPECT_EQ(settings.cleaningTime, 600);
    EXPECT_EQ(settings.calPressureHigh, 1013.0f);
    EXPECT_EQ(settings.calSensorLow, 1250);
    EXPECT_EQ(settings.sleepTime, 90);
    EXPECT_EQ(settings.autoStart, 1);

    std::array<uint8_t, kFactoryRecordSize> factoryBytes{};
    put<uint32_t>(factoryBytes.data(), 0, 10800000);
    put<uint16_t>(factoryBytes.data(), 14, 321);
    factoryBytes[19] = 4;
    // Seven bytes are the six characters and their terminator. The name starts right after numMot
    // at offset 19, so a shift by one would show in either field.
    std::memcpy(factoryBytes.data() + 20, "TRM440", 7);
    FactoryRecord factory{};
    ASSERT_TRUE(decodeFactoryRecord(factoryBytes.data(), factoryBytes.size(), factory));
    EXPECT_EQ(factory.interval, 10800000u);
    EXPECT_EQ(factory.factCalSensorLow, 321);
    EXPECT_EQ(factory.numMot, 4);
    EXPECT_EQ(deviceNameText(factory), "TRM440");
}

// Editing in place touches only the edited field: reserved bytes and the unused
// program steps go back out as they came in.
TEST(Records, RoundTripKeepsReservedBytesAndUnusedSteps)
{
    const auto in = randomBytes<kSettingsRecordSize>(1);
    SettingsRecord settings{};
    ASSERT_TRUE(decodeSettingsRecord(in.data(), in.size(), settings));
    settings.hysteresis = 10.0f;
    settings.progStepCount = 2;
    settings.progSteps[1].stepTime = 3600;

    std::array<uint8_t, kSettingsRecordSize> out{};
    encodeSettingsRecord(settings, out.data());
    for (size_t i = 0; i < out.size(); ++i) {
        // The edited bytes are hysteresis at 216 to 219, progStepCount at 189, and the time of
        // step 1 at 28 + 8 = 36 to 39.
        const bool edited = (i >= 216 && i < 220) || i == 189 || (i >= 36 && i < 40);
        if (!edited) {
            // Bytes are compared, not fields, because random bits can form a float NaN, which is
            // unequal even to itself.
            EXPECT_EQ(out[i], in[i]) << "byte " << i;
        }
    }

    const auto factoryIn = randomBytes<kFactoryRecordSize>(2);
    FactoryRecord factory{};
    ASSERT_TRUE(decodeFactoryRecord(factoryIn.data(), factoryIn.size(), factory));
    std::array<uint8_t, kFactoryRecordSize> factoryOut{};
    encodeFactoryRecord(factory, factoryOut.data());
    EXPECT_EQ(factoryOut, factoryIn);
}

TEST(Records, DecodeTakesOnlyTheExactSize)
{
    // One byte more than a record, so the length that is too long by one still lies inside the
    // buffer.
    const auto bytes = randomBytes<kSettingsRecordSize + 1>(3);
    SettingsRecord settings{};
    // A marker: a refused decode must leave the caller's record as it was.
    settings.manuHoldTime = 42;
    for (size_t length : {size_t(0), kSettingsRecordSize - 1, kSettingsRecordSize + 1, kFactoryRecordSize}) {
        EXPECT_FALSE(decodeSettingsRecord(bytes.data(), length, settings)) << length;
        EXPECT_EQ(settings.manuHoldTime, 42u);
    }
    FactoryRecord factory{};
    for (size_t length : {size_t(0), kFactoryRecordSize - 1, kFactoryRecordSize + 1, kSettingsRecordSize})
        EXPECT_FALSE(decodeFactoryRecord(bytes.data(), length, factory)) << length;
    EXPECT_FALSE(decodeSettingsRecord(nullptr, kSettingsRecordSize, settings));
}

TEST(Records, UsedProgramStepsNeverExceedTheTable)
{
    // Counts up to 20 come back unchanged. 21 and 255, the largest value the byte can hold, are
    // limited to 20, so the result can bound a loop over progSteps.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {20, 20}, {21, 20}, {255, 20}};
    for (auto [count, used] : cases) {
        SettingsRecord settings{};
        settings.progStepCount = uint8_t(count);
        EXPECT_EQ(usedProgramSteps(settings), used) << count;
    }
}

TEST(Records, IntervalBothWaysInBothProfiles)
{
    struct Case {
        Profile profile;
        int ring;
        uint32_t stored;
    };
    // Ring values and the seconds they store.
    const Case toRecord[] = {
        {Profile::V1_22, 1, 60},           {Profile::V1_22, 1000, 3600000},
        {Profile::V1_22, 3000, 10800000},  {Profile::V1_22, 5000, 18000000},
        {Profile::V1_22, 10000, 36000000}, {Profile::V1_15, 1, 3600},
        {Profile::V1_15, 1000, 3600000},   {Profile::V1_15, 5000, 18000000},
    };
    // A ring value is multiplied by 3600, for example 3000 * 3600 = 10800000. The exception is
    // ring value 1 in profile 1.22, which stores 60.
    for (const Case &c : toRecord) {
        ProfileGuard guard(c.profile);
        EXPECT_EQ(intervalFromRing(c.ring), c.stored) << c.ring;
    }
    // Stored seconds and the ring value they select.
    const Case toRing[] = {
        {Profile::V1_22, 1, 60},       {Profile::V1_22, 1000, 3600000},
        {Profile::V1_22, 1000, 3600001}, {Profile::V1_22, 3000, 10800000},
        {Profile::V1_22, 10000, 36000000}, {Profile::V1_22, 0, 59},
        {Profile::V1_22, 0, 120},      {Profile::V1_22, 1, 7199},
        {Profile::V1_15, 0, 60},       {Profile::V1_15, 1000, 3600000},
        {Profile::V1_15, 1, 3600},
    };
    // Going back is a whole division by 3600: 3600001 gives 1000, 7199 gives 1 and 59 gives 0.
    // Only exactly 60 in profile 1.22 selects 1 instead, while 120, or 60 in profile 1.15, gives
    // 0.
    for (const Case &c : toRing) {
        ProfileGuard guard(c.profile);
        EXPECT_EQ(intervalToRing(c.stored), c.ring) << c.stored;
    }
}

// The source is the first argument and the overload decides the direction. The four values differ
// from each other so that swapped fields are noticed, and hysteresis and interval show that
// nothing but the calibration is copied.
TEST(Records, CalibrationCopiesFieldByFieldBothWays)
{
    SettingsRecord settings{};
    settings.calPressureHigh = 1013.0f;
    settings.calPressureLow = 2.5f;
    settings.calSensorHigh = 3900;
    settings.calSensorLow = 410;
    settings.hysteresis = 7.0f;
    FactoryRecord factory{};
    factory.interval = 60;
    copyCalibration(settings, factory);
    EXPECT_EQ(factory.factCalPressureHigh, 1013.0f);
    EXPECT_EQ(factory.factCalPressureLow, 2.5f);
    EXPECT_EQ(factory.factCalSensorHigh, 3900);
    EXPECT_EQ(factory.factCalSensorLow, 410);
    EXPECT_EQ(factory.interval, 60u);

    FactoryRecord other{};
    other.factCalPressureHigh = 1100.0f;
    other.factCalPressureLow = -1.0f;
    other.factCalSensorHigh = 4095;
    other.factCalSensorLow = 0;
    copyCalibration(other, settings);
    EXPECT_EQ(settings.calPressureHigh, 1100.0f);
    EXPECT_EQ(settings.calPressureLow, -1.0f);
    EXPECT_EQ(settings.calSensorHigh, 4095);
    EXPECT_EQ(settings.calSensorLow, 0);
    EXPECT_EQ(settings.hysteresis, 7.0f);
}

TEST(Records, DeviceNameStaysInsideItsField)
{
    FactoryRecord factory{};
    // All 20 bytes are filled, leaving no terminator inside the field.
    std::memset(factory.deviceName, 'x', sizeof factory.deviceName);
    EXPECT_EQ(deviceNameText(factory), std::string(20, 'x')) << "no terminator: read stops at the field's end";
    EXPECT_EQ(factory.numMot, 0) << "record around the name untouched";

    const std::string nineteen = "ABCDEFGHIJKLMNOPQRS";
    setDeviceName(factory, nineteen);
    EXPECT_EQ(factory.deviceName[19], '\0');
    EXPECT_EQ(deviceNameText(factory), nineteen);

    // Of these 24 characters the first 19 are kept, since the last byte of the field is reserved
    // for the terminator.
    setDeviceName(factory, nineteen + "TUVWX");
    EXPECT_EQ(deviceNameText(factory), nineteen);

    setDeviceName(factory, "TR441");
    EXPECT_EQ(deviceNameText(factory), "TR441");
    // "TR441" takes indexes 0 to 4 and its terminator index 5, so index 6 still holds the G of the
    // earlier name.
    EXPECT_EQ(factory.deviceName[6], 'G') << "bytes after the terminator stay as they were";

    // The name is bytes: any byte but zero is a character of its own.
    setDeviceName(factory, "ABCDEFGHIJKLMNOPQR\xE4\xFC");
    // The name passed in is 20 bytes long. The cut after 19 bytes keeps \xE4 and drops \xFC.
    EXPECT_EQ(deviceNameText(factory), "ABCDEFGHIJKLMNOPQR\xE4");
}
