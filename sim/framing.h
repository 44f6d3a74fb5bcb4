#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// Frames as the controller sees them: 0x02, dest, source, cmd (LE), len (LE),
// payload, CRC-16/MCRF4XX (LE) over header and payload. Written independently
// of the program's link layer so that each can catch the other's mistakes.

constexpr uint8_t kSimStartByte = 0x02;
constexpr size_t kSimHeaderSize = 6;
constexpr size_t kSimMaxPayload = 1024;
constexpr uint8_t kSimControllerNode = 16;
constexpr uint8_t kSimPcNode = 0;
constexpr uint16_t kSimErrorCmd = 0xFFFF;

struct SimFrame {
    uint8_t dest = 0;
    uint8_t source = 0;
    uint16_t cmd = 0;
    std::vector<uint8_t> payload;
};

// CRC-16/MCRF4XX of a byte range, starting from 0xFFFF.
uint16_t simCrc16(const uint8_t *bytes, size_t count, uint16_t start = 0xFFFF);
// CRC-8, polynomial 0x07, of the log samples; bit by bit, unlike the program's table.
uint8_t simCrc8(const uint8_t *bytes, size_t count, uint8_t start = 0);

// The 6 header bytes for a frame; len is whatever the caller wants announced.
std::vector<uint8_t> simHeader(uint8_t dest, uint8_t source, uint16_t cmd, uint16_t len);

// A complete, correct frame on the wire.
std::vector<uint8_t> encodeSimFrame(const SimFrame &frame);

// Finds request frames in a byte stream of any content. Bytes before a start
// byte are skipped; a header announcing more than 1024 payload bytes is
// dropped and the hunt resumes right after its start byte. A frame that stalls
// for longer than a sender ever pauses inside one is dropped, so that a cut-off
// request cannot swallow the next one.
class SimFrameParser {
public:
    static constexpr std::chrono::milliseconds kStallLimit{300};

    // wire: the whole frame as received; crcOk: whether its CRC matched.
    using Handler = std::function<void(const std::vector<uint8_t> &wire, const SimFrame &frame, bool crcOk)>;

    explicit SimFrameParser(Handler handler);
    void feed(const uint8_t *bytes, size_t count);
    void feed(const uint8_t *bytes, size_t count, std::chrono::steady_clock::time_point now);
    // Forgets a partly received frame.
    void reset();
    bool midFrame() const { return !wire_.empty(); }

private:
    void feedRaw(const uint8_t *bytes, size_t count);
    void feedByte(uint8_t byte);
    void finishHeader();
    void finishFrame();
    void resyncAfterStart();

    Handler handler_;
    std::vector<uint8_t> wire_;   // bytes of the frame being received, start byte first
    size_t expected_ = 0;         // total frame size once the header is known
    std::chrono::steady_clock::time_point lastByte_;
};
