/*
 * Parses firmware text record by record and writes its data bytes straight into the flash image. A
 * loader sets up a LineSource over a file or a text, erases what the load before it wrote, and
 * lets readMotorola or readIntel pull lines from the source. A RecordReader converts the fields of
 * a record, sums them for the checksum and stores the data. They share HexImageState: the range
 * that noteStored widens there is what the next erasehex clears. The first error ends the load and
 * leaves the bytes stored until then in the image.
 */
#include "firmware/hex_image.h"

#include "platform/large_buffer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace {

// Widens the written range to take in count bytes at address. erasehex clears nothing outside this
// range, so whatever goes into the image has to be noted here. The byte total stops at INT32_MAX
// instead of overflowing.
void noteStored(HexImageState &state, uint32_t address, uint32_t count)
{
    // An empty record would otherwise stretch the range up to its address although nothing was
    // written there.
    if (count == 0)
        return;
    const uint32_t index = address - kFlashFirst;
    state.writtenLow = std::min(state.writtenLow, index);
    state.writtenHigh = std::max(state.writtenHigh, index + count);
    state.loadedBytes = int32_t(std::min<int64_t>(int64_t(state.loadedBytes) + count, INT32_MAX));
}

// The window test, in exact arithmetic: a record near the top of the 32-bit
// address space must not wrap around into the window.
bool insideWindow(uint32_t address, int64_t count)
{
    // 16 bytes at 0x081FFFF0 end exactly at kFlashLast + 1 and pass; the same 16 at 0x081FFFF1 do
    // not.
    return address >= kFlashFirst && int64_t(address) + count <= int64_t(kFlashLast) + 1;
}

// Its high four bits are set, which no digit value has, so one mask test over two table entries
// finds a bad digit in either.
constexpr uint8_t kNoDigit = 0xFF;

constexpr std::array<uint8_t, 256> makeDigitTable()
{
    std::array<uint8_t, 256> table{};
    table.fill(kNoDigit);
    for (int c = '0'; c <= '9'; ++c)
        table[c] = uint8_t(c - '0');
    // Only capital letters count as digits; a lower-case one ends the load with kHexDigitExpected.
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = uint8_t(c - 'A' + 10);
    return table;
}

constexpr std::array<uint8_t, 256> kDigit = makeDigitTable();

// Converts the hex fields of one record line. The first failing conversion sets
// the error for good; later conversions yield 0. Reading past the line reads its
// terminator, which is no hex digit.
class RecordReader {
public:
    RecordReader(HexImageState &state, std::string_view line, size_t start) : state_(state), line_(line), pos_(start) {}

    int error() const { return error_; }
    unsigned sum() const { return sum_; }

    unsigned byte()
    {
        // The high digit is read in a statement of its own because the operands of | have no fixed
        // order of evaluation.
        const unsigned high = digit();
        const unsigned value = high << 4 | digit();
        sum_ += value;
        return value;
    }

    // A big-endian field of the given number of bytes.
    uint32_t field(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | byte();
        return value;
    }

    // Stores count data bytes at address until the first conversion error.
    void store(uint32_t address, int count)
    {
        uint8_t *out = state_.image + (address - kFlashFirst);
        // The fast path leaves the position at the first pair it could not convert; the loop below
        // reads that pair again through digit(), which sets the error.
        int stored = count > 0 ? storeWholeBytes(out, count) : 0;
        while (stored < count) {
            const unsigned value = byte();
            if (error_)
                break;
            out[stored++] = uint8_t(value);
        }
        // Noted after an error too, so that the next erase also clears the bytes of a broken
        // record.
        noteStored(state_, address, uint32_t(stored));
    }

private:
    // The fast path for data that lies wholly inside the line: converts pairs of
    // digits until the first pair that is not hex, and returns how many were stored.
    int storeWholeBytes(uint8_t *out, int count)
    {
        // Data that runs past the line is left entirely to the slow path, which reports the
        // missing digit. The min keeps the unsigned subtraction from wrapping.
        if (error_ || line_.size() - std::min(pos_, line_.size()) < 2 * size_t(count))
            return 0;
        const unsigned char *in = reinterpret_cast<const unsigned char *>(line_.data()) + pos_;
        int stored = 0;
        for (; stored < count; ++stored, in += 2) {
            const unsigned high = kDigit[in[0]], low = kDigit[in[1]];
            if ((high | low) & 0xF0)
                break;
            const unsigned value = high << 4 | low;
            sum_ += value;
            out[stored] = uint8_t(value);
        }
        pos_ += 2 * size_t(stored);
        return stored;
    }

    unsigned digit()
    {
        if (error_)
            return 0;
        const unsigned char c = pos_ < line_.size() ? uint8_t(line_[pos_]) : 0;
        ++pos_;
        const unsigned value = kDigit[c];
        if (value == kNoDigit) {
            error_ = kHexDigitExpected;
            return 0;
        }
        return value;
    }

    HexImageState &state_;
    std::string_view line_;
    size_t pos_;
    unsigned sum_ = 0;
    int error_ = 0;
};

// Hands out lines as a fixed 540-character line buffer filled by fgets would:
// up to and including '\n', at most kHexLineMax characters per piece. Files are
// read in large blocks into the block buffer of their image.
class LineSource {
public:
    // Far more than kHexLineMax, so refill still has room to read into after moving a partial line
    // to the front.
    static constexpr size_t kBlockSize = size_t(2) << 20;

    explicit LineSource(std::string_view text) : cur_(text.data()), end_(text.data() + text.size()) {}
    // A missing file counts as a failed read, which both readers turn into kHexUnexpectedEof.
    LineSource(std::FILE *file, char *block) : file_(file), block_(block), failed_(file == nullptr) {}

    // The line handed out is a view into the buffer or text and, for a file, holds only until the
    // next call. It has at least one character, so the readers may look at line[0] unchecked.
    bool next(std::string_view &line)
    {
        for (;;) {
            const size_t available = size_t(end_ - cur_);
            const size_t span = std::min(available, kHexLineMax);
            if (const void *newline = span ? std::memchr(cur_, '\n', span) : nullptr) {
                return take(line, size_t(static_cast<const char *>(newline) - cur_) + 1);
            }
            // Without a newline there are three cases: a full piece is handed out as it is, a
            // shorter rest waits for more input, and at the end of input the rest is the last
            // line. The longest Intel record has 521 characters and fits one piece.
            if (available >= kHexLineMax || !refill())
                return available > 0 && take(line, span);
        }
    }

    // True when the file could not be read to its end.
    bool failed() const { return failed_; }

private:
    bool take(std::string_view &line, size_t length)
    {
        line = std::string_view(cur_, length);
        cur_ += length;
        return true;
    }

    bool refill()
    {
        if (file_ == nullptr)
            return false;
        // The unfinished line moves to the front of the block and the file continues right behind
        // it, so a record split between two reads comes out whole.
        const size_t kept = size_t(end_ - cur_);
        char *buffer = block_;
        if (kept > 0)
            std::memmove(buffer, cur_, kept);
        const size_t got = std::fread(buffer + kept, 1, kBlockSize - kept, file_);
        cur_ = buffer;
        end_ = buffer + kept + got;
        if (got == 0 && std::ferror(file_))
            failed_ = true;
        return got > 0;
    }

    std::FILE *file_ = nullptr;
    char *block_ = nullptr;
    const char *cur_ = nullptr;
    const char *end_ = nullptr;
    bool failed_ = false;
};

// Addresses of two or three bytes lie below the flash window, so data records of types 1 and 2 end
// in kHexOutsideChip; type 3 is the one that can load.
int addressBytesOfType(unsigned char type)
{
    switch (type) {
    case '1': return 2;
    case '2': return 3;
    case '3': return 4;
    default: return 0;
    }
}

// Termination records: '7' and every type character that sorts after it (ASCII only).
bool isTerminationType(unsigned char type) { return type >= '7' && type < 0x80; }

// The data is stored before the checksum is known; after kHexChecksumError the image already holds
// the record's bytes.
int motorolaRecord(HexImageState &state, std::string_view line, unsigned char type)
{
    const int addressBytes = addressBytesOfType(type);
    if (addressBytes == 0)
        return kHexRecordUnexpected;
    RecordReader record(state, line, 2);
    const int count = int(record.byte());
    const uint32_t address = record.field(addressBytes);
    if (record.error())
        return record.error();
    // The count field covers address, data and checksum: 0x15 (21) in a type 3 record leaves 21 -
    // 4 - 1 = 16 data bytes.
    const int dataBytes = count - addressBytes - 1;
    if (!insideWindow(address, dataBytes))
        return kHexOutsideChip;
    record.store(address, dataBytes);
    if (record.error())
        return record.error();
    state.imageEnd = int32_t(int64_t(address) + dataBytes);
    record.byte();
    if (record.error())
        return record.error();
    // The sum now includes the checksum byte and must end in 0xFF: 05 08 02 00 00 adds up to 0x0F,
    // so the checksum is F0.
    return (~record.sum() & 0xFF) != 0 ? kHexChecksumError : kHexOk;
}

// A file may end without a termination record, unlike in readIntel. Header and count records are
// skipped without looking at their checksum, and a blank line is an unexpected record.
int readMotorola(HexImageState &state, LineSource &source)
{
    std::string_view line;
    while (source.next(line)) {
        if (line[0] != 'S')
            return kHexRecordUnexpected;
        const unsigned char type = line.size() > 1 ? uint8_t(line[1]) : 0;
        if (type == '0' || type == '5')
            continue;
        if (isTerminationType(type))
            return kHexOk;
        if (const int result = motorolaRecord(state, line, type))
            return result;
    }
    return source.failed() ? kHexUnexpectedEof : kHexOk;
}

enum IntelType : unsigned {
    kData = 0,
    kEndOfFile = 1,
    kExtendedSegment = 2,
    kStartSegment = 3,
    kExtendedLinear = 4,
    kStartLinear = 5,
};

// endOfFile is set when the record ends the file (result kHexOk).
int intelRecord(HexImageState &state, std::string_view line, uint32_t &extendedLinear, bool &endOfFile)
{
    RecordReader record(state, line, 1);
    const unsigned length = record.byte();
    const uint32_t offset = record.field(2);
    const unsigned type = record.byte();
    if (record.error())
        return record.error();
    // With 0x0802 from the last type 04 record and offset 0x0010 this is 0x08020010. Before any
    // such record the upper half is 0, which puts data outside the window.
    const uint32_t address = extendedLinear + offset;
    switch (type) {
    case kData:
        if (!insideWindow(address, length))
            return kHexOutsideChip;
        record.store(address, int(length));
        if (record.error())
            return record.error();
        state.imageEnd = int32_t(address + length);
        break;
    case kEndOfFile:
        endOfFile = true;
        // The end record's own checksum is not read, nor is anything that follows it.
        return kHexOk;
    case kExtendedSegment:
    case kStartSegment:
        return kHexRecordUnexpected;
    case kExtendedLinear:
        extendedLinear = record.field(2) << 16;
        break;
    case kStartLinear:
        // The start address is not used, but its four bytes must enter the sum and be passed to
        // reach the checksum.
        record.field(2);
        record.field(2);
        break;
    default:
        break;
    }
    if (record.error())
        return record.error();
    // Worked out before the checksum is read, since byte() adds that to the sum as well. For 02
    // 0000 04 0802 the sum is 0x10 and the checksum F0; the outer mask turns 0x100 into 0.
    const unsigned expected = (0x100 - (record.sum() & 0xFF)) & 0xFF;
    const unsigned checksum = record.byte();
    if (record.error())
        return record.error();
    return checksum != expected ? kHexChecksumError : kHexOk;
}

// Success needs an end-of-file record; running out of lines before it means a truncated file.
int readIntel(HexImageState &state, LineSource &source)
{
    uint32_t extendedLinear = 0;
    std::string_view line;
    while (source.next(line)) {
        if (line[0] != ':')
            return kHexRecordUnexpected;
        bool endOfFile = false;
        const int result = intelRecord(state, line, extendedLinear, endOfFile);
        if (result != kHexOk || endOfFile)
            return result;
    }
    return kHexUnexpectedEof;
}

}

const char *errhex(int code)
{
    switch (code) {
    case kHexOk: return "OK";
    case kHexOutsideChip: return "File dont match chip";
    case kHexUnexpectedEof: return "Unexpected EOF";
    case kHexDigitExpected: return "Hex digit expected";
    case kHexRecordUnexpected: return "record type unexpected";
    case kHexChecksumError: return "Checksum error";
    default: return "unknown";
    }
}

// Constructor and destructor are defined here because the header only declares LargeBuffer, and
// unique_ptr needs the complete type to delete it.
HexImage::HexImage() = default;

HexImage::~HexImage() = default;

uint8_t *HexImage::image()
{
    if (!imageBuffer_) {
        imageBuffer_ = std::make_unique<LargeBuffer>(kHexImageSize);
        state_.image = imageBuffer_->data();
        // Only the window is filled; the rest stays unset until bytes() asks for it.
        std::memset(state_.image, 0xFF, kFlashWindowSize);
    }
    return state_.image;
}

char *HexImage::lineBlock()
{
    if (!lineBuffer_)
        lineBuffer_ = std::make_unique<LargeBuffer>(LineSource::kBlockSize);
    return reinterpret_cast<char *>(lineBuffer_->data());
}

void HexImage::erasehex()
{
    uint8_t *bytes = image();
    // The window outside the written range is still 0xFF, so clearing that range erases it all.
    if (state_.writtenLow < state_.writtenHigh)
        std::memset(bytes + state_.writtenLow, 0xFF, state_.writtenHigh - state_.writtenLow);
    // An empty range: the first noteStored replaces both ends through its min and max.
    state_.writtenLow = UINT32_MAX;
    state_.writtenHigh = 0;
}

int HexImage::loadMotorolaHex(std::FILE *file)
{
    LineSource source(file, lineBlock());
    // Must come before reading: it also allocates the image that the records are stored into.
    erasehex();
    state_.loadedBytes = 0;
    return readMotorola(state_, source);
}

int HexImage::loadIntelHex(std::FILE *file)
{
    LineSource source(file, lineBlock());
    erasehex();
    state_.loadedBytes = 0;
    return readIntel(state_, source);
}

int HexImage::loadMotorolaHex(std::string_view text)
{
    // Lines point straight into the caller's text, so no line block is needed.
    LineSource source(text);
    erasehex();
    state_.loadedBytes = 0;
    return readMotorola(state_, source);
}

int HexImage::loadIntelHex(std::string_view text)
{
    LineSource source(text);
    erasehex();
    state_.loadedBytes = 0;
    return readIntel(state_, source);
}

int HexImage::loadHexFile(std::FILE *file)
{
    if (file == nullptr)
        return kHexWrongFormat;
    const int first = std::fgetc(file);
    // The reader has to see the first character again. An empty file gives EOF here and so counts
    // as neither format.
    std::rewind(file);
    if (first == ':')
        return loadIntelHex(file);
    if (first == 'S')
        return loadMotorolaHex(file);
    return kHexWrongFormat;
}

const uint8_t *HexImage::bytes()
{
    uint8_t *bytes = image();
    if (!state_.tailErased) {
        // Once is enough, since insideWindow keeps every load out of this part.
        std::memset(bytes + kFlashWindowSize, 0xFF, kHexImageSize - kFlashWindowSize);
        state_.tailErased = true;
    }
    return bytes;
}

const uint8_t *HexImage::window() { return image(); }

// Both ends are inclusive: 16 bytes at 0x08020000 give 0x08020000 and 0x0802000F. Gaps between
// records count as inside. On false the arguments stay unchanged.
bool HexImage::writtenRange(uint32_t &lowest, uint32_t &highest) const
{
    if (state_.writtenLow >= state_.writtenHigh)
        return false;
    lowest = kFlashFirst + state_.writtenLow;
    highest = kFlashFirst + state_.writtenHigh - 1;
    return true;
}
