#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Intel HEX text of bytes that lie at flash address address on: an extended
// linear address record (type 04) wherever the upper 16 address bits change,
// data records (type 00) of at most 16 bytes that never cross such a boundary,
// and the end-of-file record; LF line ends. The readers load it back byte for byte.
std::string intelHexText(uint32_t address, const uint8_t *bytes, size_t count);
