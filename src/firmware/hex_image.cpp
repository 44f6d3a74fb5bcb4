#include "firmware/hex_image.h"

#include "platform/large_buffer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace {

// Module state. The image is allocated on first use and kept for the whole run.
// Loads write only the window, so only the window is erased then; the rest of the
// 16 MiB is erased once, when somebody asks for the whole image. Erasing later
// only rewrites what was written since.
struct HexState {
    uint8_t *image = nullptr;
    bool tailErased = false;
    uint32_t writtenLow = UINT32_MAX;   // image indexes written since the last erase,
    uint32_t writtenHigh = 0;           // [writtenLow, writtenHigh)
    int32_t loadedBytes = 0;
    int32_t imageEnd = 0;
};

HexState state;

uint8_t *image()
{
    if (!state.image) {
        state.image = AllocateLargeBuffer(kHexImageSize);
        std::memset(state.image, 0xFF, kFlashWindowSize);
    }
    return state.image;
}

void noteStored(uint32_t address, uint32_t count)
{
    if (count == 0)
        return;
    const uint32_t index = address - kFlashFirst;
    state.writtenLow = std::min(state.writtenLow, index);
    state.writtenHigh = std::max(state.writtenHigh, index + count);
    state.loadedBytes = int32_t(std::min<int64_t>(int64_t(state.loadedBytes) + count, INT32_MAX));
}

void beginLoad()
{
    erasehex();
    state.loadedBytes = 0;
}

// The window test, in exact arithmetic: a record near the top of the 32-bit
// address space must not wrap around into the window.
bool insideWindow(uint32_t address, int64_t count)
{
    return address >= kFlashFirst && int64_t(address) + count <= int64_t(kFlashLast) + 1;
}

constexpr uint8_t kNoDigit = 0xFF;

constexpr std::array<uint8_t, 256> makeDigitTable()
{
    std::array<uint8_t, 256> table{};
    table.fill(kNoDigit);
    for (int c = '0'; c <= '9'; ++c)
        table[c] = uint8_t(c - '0');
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
    RecordReader(std::string_view line, size_t start) : line_(line), pos_(start) {}

    int error() const { return error_; }
    unsigned sum() const { return sum_; }

    unsigned byte()
    {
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
        uint8_t *out = state.image + (address - kFlashFirst);
        int stored = count > 0 ? storeWholeBytes(out, count) : 0;
        while (stored < count) {
            const unsigned value = byte();
            if (error_)
                break;
            out[stored++] = uint8_t(value);
        }
        noteStored(address, uint32_t(stored));
    }

private:
    // The fast path for data that lies wholly inside the line: converts pairs of
    // digits until the first pair that is not hex, and returns how many were stored.
    int storeWholeBytes(uint8_t *out, int count)
    {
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

    std::string_view line_;
    size_t pos_;
    unsigned sum_ = 0;
    int error_ = 0;
};

// Hands out lines as a fixed 540-character line buffer filled by fgets would:
// up to and including '\n', at most kHexLineMax characters per piece. Files are
// read in large blocks into one buffer kept for the whole program.
class LineSource {
public:
    explicit LineSource(std::string_view text) : cur_(text.data()), end_(text.data() + text.size()) {}
    explicit LineSource(std::FILE *file) : file_(file), failed_(file == nullptr) {}

    bool next(std::string_view &line)
    {
        for (;;) {
            const size_t available = size_t(end_ - cur_);
            const size_t span = std::min(available, kHexLineMax);
            if (const void *newline = span ? std::memchr(cur_, '\n', span) : nullptr) {
                return take(line, size_t(static_cast<const char *>(newline) - cur_) + 1);
            }
            if (available >= kHexLineMax || !refill())
                return available > 0 && take(line, span);
        }
    }

    // True when the file could not be read to its end.
    bool failed() const { return failed_; }

private:
    static constexpr size_t kBlockSize = size_t(2) << 20;

    static char *block()
    {
        static char *const buffer = reinterpret_cast<char *>(AllocateLargeBuffer(kBlockSize));
        return buffer;
    }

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
        const size_t kept = size_t(end_ - cur_);
        char *buffer = block();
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
    const char *cur_ = nullptr;
    const char *end_ = nullptr;
    bool failed_ = false;
};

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

int motorolaRecord(std::string_view line, unsigned char type)
{
    const int addressBytes = addressBytesOfType(type);
    if (addressBytes == 0)
        return kHexRecordUnexpected;
    RecordReader record(line, 2);
    const int count = int(record.byte());
    const uint32_t address = record.field(addressBytes);
    if (record.error())
        return record.error();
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
    return (~record.sum() & 0xFF) != 0 ? kHexChecksumError : kHexOk;
}

int readMotorola(LineSource &source)
{
    beginLoad();
    std::string_view line;
    while (source.next(line)) {
        if (line[0] != 'S')
            return kHexRecordUnexpected;
        const unsigned char type = line.size() > 1 ? uint8_t(line[1]) : 0;
        if (type == '0' || type == '5')
            continue;
        if (isTerminationType(type))
            return kHexOk;
        if (const int result = motorolaRecord(line, type))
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
int intelRecord(std::string_view line, uint32_t &extendedLinear, bool &endOfFile)
{
    RecordReader record(line, 1);
    const unsigned length = record.byte();
    const uint32_t offset = record.field(2);
    const unsigned type = record.byte();
    if (record.error())
        return record.error();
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
        return kHexOk;
    case kExtendedSegment:
    case kStartSegment:
        return kHexRecordUnexpected;
    case kExtendedLinear:
        extendedLinear = record.field(2) << 16;
        break;
    case kStartLinear:
        record.field(2);
        record.field(2);
        break;
    default:
        break;
    }
    if (record.error())
        return record.error();
    const unsigned expected = (0x100 - (record.sum() & 0xFF)) & 0xFF;
    const unsigned checksum = record.byte();
    if (record.error())
        return record.error();
    return checksum != expected ? kHexChecksumError : kHexOk;
}

int readIntel(LineSource &source)
{
    beginLoad();
    uint32_t extendedLinear = 0;
    std::string_view line;
    while (source.next(line)) {
        if (line[0] != ':')
            return kHexRecordUnexpected;
        bool endOfFile = false;
        const int result = intelRecord(line, extendedLinear, endOfFile);
        if (result != kHexOk || endOfFile)
            return result;
    }
    return kHexUnexpectedEof;
}

}

void erasehex()
{
    uint8_t *bytes = image();
    if (state.writtenLow < state.writtenHigh)
        std::memset(bytes + state.writtenLow, 0xFF, state.writtenHigh - state.writtenLow);
    state.writtenLow = UINT32_MAX;
    state.writtenHigh = 0;
}

int loadMotorolaHex(std::FILE *file)
{
    LineSource source(file);
    return readMotorola(source);
}

int loadIntelHex(std::FILE *file)
{
    LineSource source(file);
    return readIntel(source);
}

int loadMotorolaHex(std::string_view text)
{
    LineSource source(text);
    return readMotorola(source);
}

int loadIntelHex(std::string_view text)
{
    LineSource source(text);
    return readIntel(source);
}

int loadHexFile(std::FILE *file)
{
    if (file == nullptr)
        return kHexWrongFormat;
    const int first = std::fgetc(file);
    std::rewind(file);
    if (first == ':')
        return loadIntelHex(file);
    if (first == 'S')
        return loadMotorolaHex(file);
    return kHexWrongFormat;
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

const uint8_t *hexImage()
{
    uint8_t *bytes = image();
    if (!state.tailErased) {
        std::memset(bytes + kFlashWindowSize, 0xFF, kHexImageSize - kFlashWindowSize);
        state.tailErased = true;
    }
    return bytes;
}

const uint8_t *hexWindow() { return image(); }

int32_t hexLoadedBytes() { return state.loadedBytes; }

int32_t hexImageEnd() { return state.imageEnd; }

bool hexWrittenRange(uint32_t &lowest, uint32_t &highest)
{
    if (state.writtenLow >= state.writtenHigh)
        return false;
    lowest = kFlashFirst + state.writtenLow;
    highest = kFlashFirst + state.writtenHigh - 1;
    return true;
}

void resetHexImage()
{
    erasehex();
    state.loadedBytes = 0;
    state.imageEnd = 0;
}
