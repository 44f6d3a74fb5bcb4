/*
 * Runs tables of inputs with exact expected results through the conversions between seconds and
 * duration texts, and through a float comparison. Reader and writer are first checked apart, then
 * chained, so that a written text must give back its seconds.
 */
#include "device/time_texts.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <limits>

// Fields count from the right and may pass 59: 0:75:00 is 75 * 60 = 4500. In the letter form a
// trailing number without a letter is seconds, so 1h30 is 3600 + 30. Empty text gives 0, while
// refused text and a null pointer give -1.
TEST(TimeTexts, TextToSeconds)
{
    const struct {
        const char *text;
        double seconds;
    } cases[] = {
        // colon form
        {"01:00:00", 3600}, {"1:30", 90}, {":30", 30}, {"1.30", 90}, {"1.2.3", 3723},
        {"0:75:00", 4500}, {"100:00:00", 360000}, {" 1: 2: 3", 3723}, {"::", 0},
        {"1:2:3:4", -1}, {"1:30h", -1}, {"1:30S", -1},
        // letter form, lower case accepted
        {"1h 30m", 5400}, {"1H30M15S", 5415}, {"5m", 300}, {"90s", 90}, {"1h30", 3630},
        {"2h", 7200}, {"2h ", 7200}, {"m5", 0}, {"h5", 5}, {"1m30", 90},
        {"1hh", -1}, {"5m5m", -1}, {"1h2s3s", -1},
        // plain form
        {"90", 90}, {"  42", 42}, {"", 0}, {"1 2", 1},
        // not a time text at all
        {"-5", -1}, {"1,5", -1}, {"1d", -1}, {"1:3O", -1}, {"\t1", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HMStextToSeconds(c.text), c.seconds) << '"' << c.text << '"';
    EXPECT_EQ(HMStextToSeconds(nullptr), -1);
}

// The compact form leaves out zero fields: 7205 is 2h 0m 5s and becomes 2h 5s, and 0 becomes an
// empty text. INT64_MIN has no positive counterpart in 64 bits, so its row catches a plain
// negation.
TEST(TimeTexts, SecondsToText)
{
    const struct {
        int64_t seconds;
        bool compact;
        const char *text;
    } cases[] = {
        // An unsigned field above 2^31 is the value it holds.
        {2969048613, false, "824735:43:33"}, {UINT32_MAX, false, "1193046:28:15"},
        {UINT32_MAX, true, "1193046h 28m 15s"}, {INT64_MIN, false, "-2562047788015215:30:08"},
        {0, false, "00:00:00"},       {3661, false, "01:01:01"},
        {360000, false, "100:00:00"}, {-1, false, "-00:00:01"},
        {-3661, false, "-01:01:01"},  {INT32_MIN, false, "-596523:14:08"},
        {3661, true, "1h 1m 1s"},     {60, true, "1m"},
        {0, true, ""},                {-300, true, "- 5m"},
        {7205, true, "2h 5s"},        {-1, true, "- 1s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(secToHMSstring(c.seconds, c.compact), c.text) << c.seconds << " compact " << c.compact;
}

TEST(TimeTexts, NormalTextReadsBack)
{
    for (int32_t seconds : {0, 59, 3599, 86399, 360000, 14400})
        EXPECT_EQ(HMStextToSeconds(secToHMSstring(seconds).c_str()), seconds);
}

// True means a difference above the tolerance, in either order of the arguments; a NaN on either
// side gives false.
TEST(TimeTexts, IsFloatNearTellsADifference)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float a, b, tolerance;
        bool differs;
    } cases[] = {
        {10.0f, 10.0005f, 0.001f, false}, {10.0f, 10.01f, 0.001f, true},
        {10.01f, 10.0f, 0.001f, true},     {-5.0f, -5.0f, 0.0f, false},
        {nan, 1.0f, 0.001f, false},        {1.0f, nan, 0.001f, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isFloatNear(c.a, c.b, c.tolerance), c.differs) << c.a << " " << c.b;
}
