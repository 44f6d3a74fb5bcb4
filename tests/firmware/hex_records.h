#pragma once

// Builders for firmware file lines with correct checksums, for the reader tests.

#include <cstdint>
#include <string>
#include <vector>

namespace hexrec {

inline std::string hexByte(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

inline std::vector<uint8_t> pattern(size_t count, uint8_t first)
{
    std::vector<uint8_t> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = uint8_t(first + i * 7);
    return data;
}

// An S-record of type '1', '2' or '3' (address width from the type) or any other type character.
inline std::string srec(char type, uint32_t address, const std::vector<uint8_t> &data)
{
    const int addressBytes = type == '1' ? 2 : type == '2' ? 3 : 4;
    const unsigned count = unsigned(addressBytes + data.size() + 1);
    unsigned sum = count;
    std::string line = std::string("S") + type + hexByte(count);
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        sum += b;
        line += hexByte(b);
    }
    for (uint8_t b : data) {
        sum += b;
        line += hexByte(b);
    }
    return line + hexByte(~sum & 0xFF) + "\n";
}

// An Intel HEX record; the length field is the data size.
inline std::string ihex(unsigned type, unsigned offset, const std::vector<uint8_t> &data)
{
    unsigned sum = unsigned(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::string line = ":" + hexByte(unsigned(data.size())) + hexByte(offset >> 8) + hexByte(offset & 0xFF)
                       + hexByte(type);
    for (uint8_t b : data) {
        sum += b;
        line += hexByte(b);
    }
    return line + hexByte((0x100 - (sum & 0xFF)) & 0xFF) + "\n";
}

inline std::string ihexLinear(unsigned upper) { return ihex(4, 0, {uint8_t(upper >> 8), uint8_t(upper)}); }

inline const std::string kIhexEnd = ":00000001FF\n";

}
