/*
 * Feeds S-record and Intel HEX texts to the image loader and compares the result code, the byte
 * count, the image end and single bytes with expected values. Most tests go through load(), which
 * runs a text through the memory reader and then through the file reader, and requires the same
 * outcome and the same window contents. The image under test is one shared object that is replaced
 * between loads, so pointers into it do not outlive a reset. After load() it holds what the file
 * reader produced.
 */
#include "firmware/hex_image.h"
#include "firmware/hex_records.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace hexrec;

namespace {
constexpr uint32_t F = kFlashFirst;

// What a load leaves behind, compared after failures too. loaded grows with each byte stored,
// while end moves once the data of a record is complete: a bad second digit pair gives loaded 1
// and end 0. A checksum error comes after that point, so it leaves 16 bytes and an end.
struct Outcome {
    int result;
    int32_t loaded;
    int32_t end;
    bool operator==(const Outcome &) const = default;
};

// Lets the test framework print both sides of a mismatch; std::dec puts the stream back to decimal
// for whatever follows.
std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    return out << "{result " << o.result << ", loaded " << o.loaded << ", end 0x" << std::hex << o.end
               << std::dec << "}";
}

// The image under test; each case starts from a new one.
std::unique_ptr<HexImage> testImage = std::make_unique<HexImage>();
// Goes through the pointer on every call because resetHexImage() swaps the object. A reference
// kept across a reset would dangle.
HexImage &image() { return *testImage; }
void resetHexImage() { testImage = std::make_unique<HexImage>(); }

// The address must lie inside the window; a lower one would wrap in the unsigned subtraction and
// read outside the image.
uint8_t imageAt(uint32_t address) { return image().bytes()[address - F]; }

// Loads text through the file reader and through the in-memory reader; both must agree.
class HexLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        resetHexImage();
    }

    Outcome loadFile(bool intel, const std::string &text)
    {
        std::FILE *file = openText(text);
        const int result = intel ? image().loadIntelHex(file) : image().loadMotorolaHex(file);
        std::fclose(file);
        return {result, image().loadedBytes(), image().imageEnd()};
    }

    // Binary mode keeps line ends as the case wrote them, which the CRLF case needs. The file is
    // closed before it is opened for reading, so all data is on disk. The caller closes the
    // result, and the next call overwrites the same path.
    std::FILE *openText(const std::string &text)
    {
        const QByteArray path = dir_.filePath("firmware.hex").toLocal8Bit();
        std::FILE *file = std::fopen(path.constData(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return std::fopen(path.constData(), "rb");
    }

    Outcome load(bool intel, const std::string &text)
    {
        const int memoryResult = intel ? image().loadIntelHex(std::string_view(text)) : image().loadMotorolaHex(std::string_view(text));
        const Outcome fromMemory{memoryResult, image().loadedBytes(), image().imageEnd()};
        // Copied before the reset, which destroys the image these bytes belong to.
        hexMemoryImage_.assign(image().bytes() + 0, image().bytes() + kFlashWindowSize);
        resetHexImage();
        const Outcome fromFile = loadFile(intel, text);
        EXPECT_EQ(fromFile, fromMemory) << "file and memory readers disagree";
        EXPECT_TRUE(std::equal(hexMemoryImage_.begin(), hexMemoryImage_.end(), image().bytes()));
        return fromFile;
    }

    QTemporaryDir dir_;
    std::vector<uint8_t> hexMemoryImage_;
};

// One table row; probes lists addresses with the byte expected there after the load, and stays
// empty where the outcome says enough.
struct Case {
    const char *name;
    std::string text;
    Outcome expected;
    std::vector<std::pair<uint32_t, uint8_t>> probes = {};
};

// The probes rely on byte i being 1 + 7 * i, so the last of the 16 is 106.
const std::vector<uint8_t> d16 = pattern(16, 1);
const std::string kHeader = "S00600004844521B\n";

// Expects a line that ends in a newline; an empty string would break the length calculation.
std::string withoutNewline(std::string line) { return line.substr(0, line.size() - 1); }

// Lower-case hex digits; the record mark and type stay as they are.
std::string lowerCase(std::string line)
{
    std::transform(line.begin() + 2, line.end(), line.begin() + 2, [](char c) { return char(std::tolower(c)); });
    return line;
}

std::string badChecksum(std::string line)
{
    // The newline is the last character, so this is the low digit of the checksum. The replacement
    // differs from any digit found there: 0 becomes 1, all others become 0.
    char &last = line[line.size() - 2];
    last = last == '0' ? '1' : '0';
    return line;
}

// Running out of lines is a normal end for S-records. The window check covers a whole record
// before its first byte is stored, so a record one byte too long leaves loaded at 0.
std::vector<Case> motorolaCases()
{
    // This line has 46 characters without its newline. The short-record case keeps 40: 12 for
    // type, count and address, and 28 digits for 14 data bytes. The next character is a newline
    // and no hex digit, hence -2 with 14 loaded.
    const std::string rec = srec('3', F, d16);
    // The image end follows the record read last, not the highest address: data at F + 0x100
    // followed by a record at F ends at F + 16. In the overlong case the 46 characters and 530
    // spaces are cut at 539; the rest is taken as a new line that starts with a space, hence -3
    // after 16 good bytes.
    return {
        {"no termination record", kHeader + rec, {0, 16, int32_t(F + 16)}, {{F, 1}, {F + 15, uint8_t(1 + 15 * 7)}}},
        {"S7 ends the file", rec + "S70508020000F2\n" + "garbage\n", {0, 16, int32_t(F + 16)}},
        {"S9 ends the file", rec + "S9030000FC\n" + "\n", {0, 16, int32_t(F + 16)}},
        {"types above 7 end it", rec + "SX\n" + srec('4', F, d16), {0, 16, int32_t(F + 16)}},
        {"S5 skipped", rec + "S5030001FB\n" + srec('3', F + 16, d16), {0, 32, int32_t(F + 32)}},
        {"CRLF line ends", withoutNewline(rec) + "\r\n" + withoutNewline(srec('3', F + 16, d16)) + "\r\n",
         {0, 32, int32_t(F + 32)}},
        {"empty file", "", {0, 0, 0}},
        {"blank line first", "\n" + rec, {-3, 0, 0}},
        {"blank line between", rec + "\n" + rec, {-3, 16, int32_t(F + 16)}},
        {"line led by a space", " " + rec, {-3, 0, 0}},
        {"S alone", rec + "S", {-3, 16, int32_t(F + 16)}},
        {"S4 unknown", srec('4', F, d16), {-3, 0, 0}},
        {"S6 unknown", srec('6', F, d16), {-3, 0, 0}},
        {"lower-case digits", lowerCase(srec('3', F, {0x12, 0xAB})), {-2, 1, 0}, {{F, 0x12}, {F + 1, 0xFF}}},
        {"record shorter than its count", withoutNewline(rec).substr(0, rec.size() - 7) + "\n", {-2, 14, 0}},
        {"checksum error", badChecksum(rec), {-4, 16, int32_t(F + 16)}},
        {"last byte at the window end", srec('3', kFlashLast - 15, d16), {0, 16, int32_t(kFlashLast + 1)},
         {{kFlashLast, uint8_t(1 + 15 * 7)}}},
        {"one byte past the window", srec('3', kFlashLast - 14, d16), {1, 0, 0}},
        {"below the window", srec('3', F - 1, {1}), {1, 0, 0}},
        {"S1 cannot reach the window", srec('1', 0x1000, d16), {1, 0, 0}},
        {"S2 cannot reach the window", srec('2', 0xFFFF00, d16), {1, 0, 0}},
        {"address wraps past 4 GiB", srec('3', 0xFFFFFFF0, pattern(0x20, 0)), {1, 0, 0}},
        {"overlap: later bytes win, both counted", rec + srec('3', F + 8, pattern(16, 0x80)),
         {0, 32, int32_t(F + 24)}, {{F + 7, uint8_t(1 + 7 * 7)}, {F + 8, 0x80}}},
        {"image end follows the last record", srec('3', F + 0x100, d16) + rec, {0, 32, int32_t(F + 16)}},
        {"longest S3 record", srec('3', F, pattern(250, 3)), {0, 250, int32_t(F + 250)}},
        {"line over 539 characters", withoutNewline(rec) + std::string(530, ' ') + "\n" + rec,
         {-3, 16, int32_t(F + 16)}},
    };
}

// Unlike S-records, this format must close with its type 1 record, so even an empty file gives -1.
// Once that record is seen, reading stops, and neither its checksum nor later lines matter.
std::vector<Case> intelCases()
{
    // Sets the upper half to 0x0802. Without it the base is 0, and offset 0 lies below the window,
    // which gives 1.
    const std::string linear = ihexLinear(F >> 16);
    const std::string rec = ihex(0, 0, d16);
    // A later type 4 record replaces the base: 0x0810 with offset 4 puts the byte at 0x08100004,
    // so the end is 0x08100005 and the count 16 + 1. A line of 255 data bytes has 521 characters;
    // 30 spaces take it past 539, and the remainder fails as a line of its own.
    return {
        {"plain file", linear + rec + kIhexEnd, {0, 16, int32_t(F + 16)}, {{F, 1}, {F + 15, uint8_t(1 + 15 * 7)}}},
        {"no end-of-file record", linear + rec, {-1, 16, int32_t(F + 16)}},
        {"empty file", "", {-1, 0, 0}},
        {"nothing read after type 1", linear + rec + ":00000001AA\n" + "junk\n", {0, 16, int32_t(F + 16)}},
        {"blank line", linear + "\n" + rec + kIhexEnd, {-3, 0, 0}},
        {"line led by a space", linear + " " + rec + kIhexEnd, {-3, 0, 0}},
        {"lower-case digits", linear + lowerCase(ihex(0, 0, {0x12, 0xAB})) + kIhexEnd, {-2, 1, 0}},
        {"record shorter than its length", linear + withoutNewline(rec).substr(0, rec.size() - 7) + "\n" + kIhexEnd,
         {-2, 14, 0}},
        {"checksum error", linear + badChecksum(rec) + kIhexEnd, {-4, 16, int32_t(F + 16)}},
        {"last byte at the window end", ihexLinear(0x081F) + ihex(0, 0xFFF0, d16) + kIhexEnd,
         {0, 16, int32_t(kFlashLast + 1)}, {{kFlashLast, uint8_t(1 + 15 * 7)}}},
        {"one byte past the window", ihexLinear(0x081F) + ihex(0, 0xFFF1, d16) + kIhexEnd, {1, 0, 0}},
        {"offsets without a type 4 record", rec + kIhexEnd, {1, 0, 0}},
        {"type 2 segment address", ":020000021000EC\n" + linear + rec + kIhexEnd, {-3, 0, 0}},
        {"type 3 start segment", ":0400000300001000E9\n" + kIhexEnd, {-3, 0, 0}},
        {"type 5 start linear", linear + ihex(5, 0, {8, 2, 0, 0}) + rec + kIhexEnd, {0, 16, int32_t(F + 16)}},
        {"other types pass", linear + ihex(6, 0, {}) + rec + kIhexEnd, {0, 16, int32_t(F + 16)}},
        {"address wraps past 4 GiB", ihexLinear(0xFFFF) + ihex(0, 0xFFF0, pattern(0x20, 0)) + kIhexEnd, {1, 0, 0}},
        {"new type 4 moves the base", linear + rec + ihexLinear(0x0810) + ihex(0, 4, {0x5A}) + kIhexEnd,
         {0, 17, 0x08100005}, {{0x08100004, 0x5A}}},
        {"overlap: later bytes win, both counted", linear + rec + ihex(0, 8, pattern(16, 0x80)) + kIhexEnd,
         {0, 32, int32_t(F + 24)}, {{F + 7, uint8_t(1 + 7 * 7)}, {F + 8, 0x80}}},
        {"image end follows the last record", linear + ihex(0, 0x100, d16) + rec + kIhexEnd,
         {0, 32, int32_t(F + 16)}},
        {"255-byte record", linear + ihex(0, 0, pattern(255, 9)) + kIhexEnd, {0, 255, int32_t(F + 255)}},
        {"line over 539 characters", linear + withoutNewline(ihex(0, 0, pattern(255, 9))) + std::string(30, ' ')
                                         + "\n" + kIhexEnd,
         {-3, 255, int32_t(F + 255)}},
    };
}

// Must run straight after load(), before another reset replaces the image; c.name tells the rows
// apart in a failure.
void checkProbes(const Case &c)
{
    for (auto [address, value] : c.probes)
        EXPECT_EQ(imageAt(address), value) << c.name << " at 0x" << std::hex << address;
}
}

TEST_F(HexLoad, MotorolaCases)
{
    for (const Case &c : motorolaCases()) {
        // Gives the memory reader a new image; load() itself does the same for the file reader.
        resetHexImage();
        EXPECT_EQ(load(false, c.text), c.expected) << c.name;
        checkProbes(c);
    }
}

TEST_F(HexLoad, IntelCases)
{
    for (const Case &c : intelCases()) {
        resetHexImage();
        EXPECT_EQ(load(true, c.text), c.expected) << c.name;
        checkProbes(c);
    }
}

// The second load() starts its memory reader on the image the first one filled at both ends. Its
// file reader gets a new image, so the comparison inside load() is what shows that leftovers were
// erased.
TEST_F(HexLoad, EachLoadStartsFromAnErasedImage)
{
    ASSERT_EQ(load(false, srec('3', F, pattern(200, 1)) + srec('3', kFlashLast - 99, pattern(100, 2))).result, 0);
    ASSERT_EQ(load(true, ihexLinear(0x0810) + ihex(0, 0, {0x00}) + kIhexEnd).result, 0);
    // Taken after the last load(), since each one replaces the image. erasehex() works on the same
    // object, so the pointer is used again below.
    const uint8_t *bytes = image().bytes();
    const size_t at = 0x08100000 - F;
    EXPECT_EQ(bytes[at], 0x00);
    // The single data byte is 0x00, so exactly one byte of the image may differ from 0xFF.
    EXPECT_EQ(std::count(bytes, bytes + kHexImageSize, 0xFF), ptrdiff_t(kHexImageSize - 1));
    uint32_t lowest = 0, highest = 0;
    // Both ends are inclusive: one written byte gives the same address twice. With nothing written
    // the call returns false.
    ASSERT_TRUE(image().writtenRange(lowest, highest));
    EXPECT_EQ(lowest, 0x08100000u);
    EXPECT_EQ(highest, 0x08100000u);
    image().erasehex();
    EXPECT_EQ(bytes[at], 0xFF);
    EXPECT_FALSE(image().writtenRange(lowest, highest));
}

// A whole window of records, read back byte for byte; the file is far larger
// than any single read, so lines straddle every read boundary.
TEST_F(HexLoad, WholeWindowLoadsFromFileAndMemory)
{
    // Divides 64 KiB evenly, so no record crosses such a boundary, and the upper half changes
    // exactly where the low 16 address bits are zero.
    constexpr uint32_t kChunk = 128;
    std::vector<uint8_t> data(kFlashWindowSize);
    // The product alone repeats every 256 bytes. The shifted term changes every 512, so a block
    // stored at a wrong place is more likely to show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 131 + (i >> 9));
    std::string motorola, intel;
    for (uint32_t offset = 0; offset < kFlashWindowSize; offset += kChunk) {
        const uint32_t address = F + offset;
        const std::vector<uint8_t> chunk(data.begin() + offset, data.begin() + offset + kChunk);
        motorola += srec('3', address, chunk);
        if ((address & 0xFFFF) == 0)
            intel += ihexLinear(address >> 16);
        intel += ihex(0, address & 0xFFFF, chunk);
    }
    intel += kIhexEnd;
    for (bool isIntel : {false, true}) {
        EXPECT_EQ(load(isIntel, isIntel ? intel : motorola),
                  (Outcome{0, int32_t(kFlashWindowSize), int32_t(kFlashLast + 1)}));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), image().bytes())) << (isIntel ? "intel" : "motorola");
    }
}

namespace {
// Header lines filling exactly size bytes (0 or at least 3).
std::string headerLines(size_t size)
{
    std::string text;
    while (size > 0) {
        size_t length = std::min<size_t>(size, 500);
        // The shortest line is S0 and a newline, 3 characters, so a rest of 1 or 2 could not be
        // filled. For 501 the first line shrinks from 500 to 497 and leaves 4.
        if (size - length > 0 && size - length < 3)
            length -= 3;
        text += "S0" + std::string(length - 3, 'x') + "\n";
        size -= length;
    }
    return text;
}
}

// An overlong line is cut at 539 characters wherever it lies in the file.
TEST_F(HexLoad, OverlongLineIsCutWhereverItLies)
{
    const std::string rec = srec('3', F, pattern(16, 1));
    const std::string longLine = rec.substr(0, rec.size() - 1) + std::string(600, ' ') + "\n";
    constexpr size_t k256K = size_t(1) << 18;
    // Places the long line at, before and across multiples of 256 KiB. Starting 539 characters
    // before one, the cut falls exactly on it; starting at 540, one character ahead of it.
    for (size_t before : {size_t(0), k256K, k256K - 3, k256K - 300, k256K - 539, k256K - 540, 2 * k256K + 7}) {
        EXPECT_EQ(load(false, headerLines(before) + longLine).result, -3) << before;
        EXPECT_EQ(image().loadedBytes(), 16) << before;
    }
}

TEST_F(HexLoad, FormatChosenByFirstCharacter)
{
    // A colon or a capital S selects the reader, which must still get the whole first line. Files
    // with nothing but an end record load with success.
    const struct {
        std::string text;
        int result;
    } cases[] = {
        {ihexLinear(F >> 16) + ihex(0, 0, {1}) + kIhexEnd, 0},
        {srec('3', F, {1}), 0},
        {":00000001FF\n", 0},
        {"S9030000FC\n", 0},
        {"", kHexWrongFormat},
        {"\n:00000001FF\n", kHexWrongFormat},
        {"s9030000FC\n", kHexWrongFormat},
    };
    for (const auto &c : cases) {
        std::FILE *file = openText(c.text);
        EXPECT_EQ(image().loadHexFile(file), c.result) << c.text;
        std::fclose(file);
    }
}

// A file that cannot be read must not pass for a complete S-record file.
TEST_F(HexLoad, ReadErrorIsNoSuccess)
{
    const QByteArray path = dir_.filePath("unreadable.hex").toLocal8Bit();
    for (bool intel : {false, true}) {
        // Opened for writing only, so that reading from it fails. For S-records a plain end of
        // file counts as success, so the reader has to tell the two apart.
        std::FILE *file = std::fopen(path.constData(), "wb");
        EXPECT_EQ(intel ? image().loadIntelHex(file) : image().loadMotorolaHex(file), kHexUnexpectedEof) << intel;
        std::fclose(file);
    }
}

// 2 and -5 are the neighbours just outside the known codes. 1000 has no text here either;
// readHexFile reports that result with a line of its own.
TEST(HexTexts, EveryResultCodeHasItsText)
{
    const std::pair<int, const char *> cases[] = {
        {0, "OK"},
        {1, "File dont match chip"},
        {-1, "Unexpected EOF"},
        {-2, "Hex digit expected"},
        {-3, "record type unexpected"},
        {-4, "Checksum error"},
        {2, "unknown"},
        {-5, "unknown"},
        {1000, "unknown"},
    };
    for (auto [code, text] : cases)
        EXPECT_STREQ(errhex(code), text) << code;
}
