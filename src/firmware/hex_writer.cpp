/*
 * Writes a block of memory as Intel HEX text. intelHexText cuts the range into records and
 * appendRecord formats each one with its checksum, appending to the same string.
 */
#include "firmware/hex_writer.h"

#include <algorithm>

namespace {
constexpr size_t kRecordBytes = 16;
constexpr uint32_t kSegment = 0x10000;  // the address bits a data record can carry

void appendRecord(std::string &text, uint8_t type, uint16_t offset, const uint8_t *data, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const auto appendByte = [&text](uint8_t byte) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    };
    unsigned sum = unsigned(count) + (offset >> 8) + (offset & 0xFF) + type;
    text += ':';
    appendByte(uint8_t(count));
    appendByte(uint8_t(offset >> 8));
    appendByte(uint8_t(offset));
    appendByte(type);
    for (size_t i = 0; i < count; ++i) {
        appendByte(data[i]);
        sum += data[i];
    }
    // The two's complement makes all bytes of the record add up to 0 modulo 256.
    appendByte(uint8_t(-sum));
    text += '\n';
}
}

std::string intelHexText(uint32_t address, const uint8_t *bytes, size_t count)
{
    std::string text;
    // A full record takes 44 characters: colon, 8 header digits, 32 data digits, 2 checksum digits
    // and the line feed.
    text.reserve(count / kRecordBytes * 44 + 64);
    // In 64 bits, so that a range reaching the top of the address space does not wrap.
    uint64_t at = address;
    const uint64_t end = uint64_t(address) + count;
    // Matches no segment, which forces an address record before the first data.
    uint64_t segment = UINT64_MAX;
    while (at < end) {
        if (at / kSegment != segment) {
            segment = at / kSegment;
            const uint8_t upper[2] = {uint8_t(segment >> 8), uint8_t(segment)};
            appendRecord(text, 4, 0, upper, 2);
        }
        const size_t length = size_t(std::min<uint64_t>({kRecordBytes, end - at, (segment + 1) * kSegment - at}));
        appendRecord(text, 0, uint16_t(at % kSegment), bytes + (at - address), length);
        at += length;
    }
    appendRecord(text, 1, 0, nullptr, 0);
    return text;
}
