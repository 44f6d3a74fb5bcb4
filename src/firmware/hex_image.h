#pragma once

#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <memory>
#include <string_view>

class LargeBuffer;

// Turns a firmware file (Motorola S-records or Intel HEX) into a byte image of
// the controller's application flash. Each load starts from an erased image.
// Nothing is reported here: callers show errhex().

// The application flash window; every data byte of a file must lie inside it.
inline constexpr uint32_t kFlashFirst = 0x08020000;
inline constexpr uint32_t kFlashLast = 0x081FFFFF;
inline constexpr uint32_t kFlashWindowSize = kFlashLast - kFlashFirst + 1;
static_assert(kFlashWindowSize == 0x1E0000);

// The image: the byte for flash address A lies at index A - kFlashFirst.
inline constexpr size_t kHexImageSize = 0x1000000;
// One line read takes at most this many characters; longer lines arrive in pieces.
inline constexpr size_t kHexLineMax = 539;
// The longest firmware file taken: the whole window as records of one data byte
// each, with room to spare.
inline constexpr int64_t kFirmwareFileLongest = int64_t(64) << 20;

// Result codes of the readers.
inline constexpr int kHexOk = 0;
inline constexpr int kHexOutsideChip = 1;
inline constexpr int kHexUnexpectedEof = -1;
inline constexpr int kHexDigitExpected = -2;
inline constexpr int kHexRecordUnexpected = -3;
inline constexpr int kHexChecksumError = -4;
// loadHexFile: the first character names neither format.
inline constexpr int kHexWrongFormat = 1000;

// The fixed text for a result code.
const char *errhex(int code);

// What a load leaves behind besides the bytes (see HexImage).
struct HexImageState {
    uint8_t *image = nullptr;
    bool tailErased = false;
    uint32_t writtenLow = UINT32_MAX;  // image indexes written since the last erase,
    uint32_t writtenHigh = 0;          // [writtenLow, writtenHigh)
    int32_t loadedBytes = 0;
    int32_t imageEnd = 0;
};

// One flash image and the buffer its files are read through, owned by whoever
// loads firmware. The image is allocated on first use. Loads write only the
// window, so only the window is erased then; the rest of the 16 MiB is erased
// once, when somebody asks for the whole image.
class HexImage {
public:
    HexImage();
    ~HexImage();
    HexImage(const HexImage &) = delete;
    HexImage &operator=(const HexImage &) = delete;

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

    const uint8_t *bytes();
    // The window part of the image (kFlashWindowSize bytes, the same bytes as the start
    // of bytes()), for readers that need nothing beyond the window.
    const uint8_t *window();
    // Data bytes stored by the last load; a byte stored twice counts twice.
    int32_t loadedBytes() const { return state_.loadedBytes; }
    // One past the last byte of the data record that came last in the file.
    int32_t imageEnd() const { return state_.imageEnd; }
    // The lowest and highest flash address written since the last erase; false when none.
    bool writtenRange(uint32_t &lowest, uint32_t &highest) const;

private:
    uint8_t *image();
    char *lineBlock();

    HexImageState state_;
    std::unique_ptr<LargeBuffer> imageBuffer_;
    std::unique_ptr<LargeBuffer> lineBuffer_;
};
