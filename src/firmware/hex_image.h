#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// Turns a firmware file (Motorola S-records or Intel HEX) into a byte image of
// the controller's application flash. One image for the whole program; each load
// starts from an erased image. Nothing is reported here: callers show errhex().

// The application flash window; every data byte of a file must lie inside it.
inline constexpr uint32_t kFlashFirst = 0x08020000;
inline constexpr uint32_t kFlashLast = 0x081FFFFF;
inline constexpr uint32_t kFlashWindowSize = kFlashLast - kFlashFirst + 1;
static_assert(kFlashWindowSize == 0x1E0000);

// The image: the byte for flash address A lies at index A - kFlashFirst.
inline constexpr size_t kHexImageSize = 0x1000000;
// One line read takes at most this many characters; longer lines arrive in pieces.
inline constexpr size_t kHexLineMax = 539;

// Result codes of the readers.
inline constexpr int kHexOk = 0;
inline constexpr int kHexOutsideChip = 1;
inline constexpr int kHexUnexpectedEof = -1;
inline constexpr int kHexDigitExpected = -2;
inline constexpr int kHexRecordUnexpected = -3;
inline constexpr int kHexChecksumError = -4;
// loadHexFile: the first character names neither format.
inline constexpr int kHexWrongFormat = 1000;

// Sets every image byte to 0xFF.
void erasehex();

// Load from the file's current position (the caller opens, rewinds and closes it)
// or from text in memory. Both erase the image first and return a result code.
// A read error of the file counts as an unexpected end of file.
int loadMotorolaHex(std::FILE *file);
int loadIntelHex(std::FILE *file);
int loadMotorolaHex(std::string_view text);
int loadIntelHex(std::string_view text);

// Picks the reader by the file's first character, ':' Intel, 'S' Motorola, and
// loads from the start; kHexWrongFormat (image untouched) when it is neither.
int loadHexFile(std::FILE *file);

// The fixed text for a result code.
const char *errhex(int code);

const uint8_t *hexImage();
// The window part of the image (kFlashWindowSize bytes, the same bytes as the start
// of hexImage()), for readers that need nothing beyond the window.
const uint8_t *hexWindow();
// Data bytes stored by the last load; a byte stored twice counts twice.
int32_t hexLoadedBytes();
// One past the last byte of the data record that came last in the file.
int32_t hexImageEnd();
// The lowest and highest flash address written since the last erase; false when none.
bool hexWrittenRange(uint32_t &lowest, uint32_t &highest);

// Back to the start-up state: erased image, no bytes loaded, image end 0.
void resetHexImage();
