/*
 * Checks the simulator's frame code: the CRC, the encoder and the parser that finds frames in a
 * byte stream. A frame is the start byte 02, dest, source, command, length, payload and CRC, the
 * last three numbers being two bytes each with the low byte first. The table cases go through
 * parse(), which feeds a whole stream at once and records what the parser reports; other tests
 * feed a parser directly, in pieces or at chosen times.
 */
#include "framing.h"

#include "raw_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

using namespace simtest;

using Clock = std::chrono::steady_clock;

struct Parsed {
    Bytes wire;
    bool crcOk;
};

std::vector<Parsed> parse(const Bytes &stream)
{
    std::vector<Parsed> found;
    SimFrameParser parser([&](const Bytes &wire, const SimFrame &, bool crcOk) { found.push_back({wire, crcOk}); });
    parser.feed(stream.data(), stream.size());
    return found;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kIdentityRequest = hexBytes("02 10 00 01 00 00 00 7B 56");

TEST(SimFraming, CrcMatchesTheCheckValue)
{
    const Bytes text = bytesOf("123456789");
    // 0x6F91 is the known result of CRC-16/MCRF4XX for this text; a wrong start value or bit order
    // would change it.
    EXPECT_EQ(simCrc16(text.data(), text.size()), 0x6F91);
}

TEST(SimFraming, EncodesTheExampleFrames)
{
    EXPECT_EQ(encodeSimFrame({0x10, 0, 0x0001, {}}), kIdentityRequest);
    EXPECT_EQ(encodeSimFrame({0x10, 0, 0x0200, {}}), hexBytes("02 10 00 00 02 00 00 78 FF"));
    EXPECT_EQ(encodeSimFrame({0, 0x10, 0x0001, bytesOf("abc")}), hexBytes("02 00 10 01 00 03 00 61 62 63 90 CF"));
}

struct ParseCase {
    const char *name;
    Bytes stream;
    std::vector<Parsed> expected;
};

class SimFrameParserCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SimFrameParserCases, FindsTheFrames)
{
    const auto found = parse(GetParam().stream);
    // Stops here on a count mismatch, since the loop indexes expected by the size of found.
    ASSERT_EQ(found.size(), GetParam().expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].wire, GetParam().expected[i].wire) << "frame " << i;
        EXPECT_EQ(found[i].crcOk, GetParam().expected[i].crcOk) << "frame " << i;
    }
}

const Bytes kReplyAbc = hexBytes("02 00 10 01 00 03 00 61 62 63 90 CF");
// The identity request with its last byte raised by one, so it carries CRC 0x577B where 0x567B is
// right.
const Bytes kBadCrc = hexBytes("02 10 00 01 00 00 00 7B 57");
const Bytes kFlashWrite = encodeSimFrame({0x10, 0, 0xFF02, {1, 2, 3, 4}});
// The payload holds 02 bytes and even the start of a header, so the parser has to go by the
// length.
const Bytes kPayloadWithStart = encodeSimFrame({0x10, 0, 0x0409, {0x02, 0x02, 0x10, 0x00, 0x02}});

// OversizeLenIsSkipped has the length bytes D0 07, which give 2000, above the 1024 of
// LargestPayload. In OversizeLenResyncsInsideItsHeader the false header is AA 02 10 00 02 FF; its
// second byte is the real start, so the search must resume right after the false 02.
INSTANTIATE_TEST_SUITE_P(
    Streams, SimFrameParserCases,
    ::testing::Values(
        ParseCase{"TextBeforeTheFrame", concat({bytesOf("Trace line\r\n"), kIdentityRequest}), {{kIdentityRequest, true}}},
        ParseCase{"StartBytesInThePayload", kPayloadWithStart, {{kPayloadWithStart, true}}},
        ParseCase{"BadCrcIsReportedAndTheNextFrameFound",
                  concat({kBadCrc, kIdentityRequest}),
                  {{kBadCrc, false}, {kIdentityRequest, true}}},
        ParseCase{"OversizeLenIsSkipped", concat({hexBytes("02 10 00 01 00 D0 07"), kIdentityRequest}),
                  {{kIdentityRequest, true}}},
        // The false start reads the real frame's command 0xFF02 as its length.
        ParseCase{"OversizeLenResyncsInsideItsHeader", concat({hexBytes("02 AA"), kFlashWrite}), {{kFlashWrite, true}}},
        ParseCase{"LargestPayload", encodeSimFrame({0x10, 0, 0xFF02, Bytes(1024, 0x02)}),
                  {{encodeSimFrame({0x10, 0, 0xFF02, Bytes(1024, 0x02)}), true}}},
        ParseCase{"TwoFramesInOneChunk", concat({kIdentityRequest, kReplyAbc}),
                  {{kIdentityRequest, true}, {kReplyAbc, true}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimFrameParser, FrameSplitIntoSingleBytes)
{
    int frames = 0;
    SimFrameParser parser([&](const Bytes &wire, const SimFrame &frame, bool crcOk) {
        ++frames;
        EXPECT_EQ(wire, kReplyAbc);
        EXPECT_EQ(frame.dest, 0);
        EXPECT_EQ(frame.source, 0x10);
        EXPECT_EQ(frame.cmd, 1);
        EXPECT_EQ(frame.payload, bytesOf("abc"));
        EXPECT_TRUE(crcOk);
    });
    for (uint8_t byte : kReplyAbc)
        parser.feed(&byte, 1);
    EXPECT_EQ(frames, 1);
}

// A cut-off request must not swallow the next one sent after a pause.
TEST(SimFrameParser, StalledFrameIsDropped)
{
    std::vector<Bytes> frames;
    SimFrameParser parser([&](const Bytes &wire, const SimFrame &, bool) { frames.push_back(wire); });
    const auto start = Clock::now();
    // The times are passed in, so the pause needs no real waiting. The 5 bytes stop just before
    // the length.
    parser.feed(kIdentityRequest.data(), 5, start);
    parser.feed(kIdentityRequest.data(), kIdentityRequest.size(), start + SimFrameParser::kStallLimit * 2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], kIdentityRequest);
}

TEST(SimFrameParser, SurvivesRandomBytes)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(440);
    Bytes noise(1 << 20);
    for (auto &byte : noise)
        byte = uint8_t(random() % 4 == 0 ? 0x02 : random());
    for (const Parsed &frame : parse(noise)) {
        // 9 is a frame without payload, 1 + 6 + 2 bytes, and 1033 adds the largest payload of
        // 1024. Frames with a bad CRC are checked too.
        ASSERT_GE(frame.wire.size(), 9u);
        ASSERT_LE(frame.wire.size(), 1033u);
        ASSERT_EQ(frame.wire[0], 0x02);
    }
}

} // namespace
