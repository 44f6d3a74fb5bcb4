/*
 * Builds frames and recovers them from a byte stream. The parser collects bytes in wire_ from a
 * start byte on; the completed header fixes expected_, and reaching that size triggers the CRC
 * check and the handler. A frame with a wrong CRC is still delivered, flagged by crcOk.
 */
#include "framing.h"

uint16_t simCrc16(const uint8_t *bytes, size_t count, uint16_t start)
{
    uint16_t value = start;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t x = value ^ bytes[i];
        // Takes a whole byte per round without a table. The mask is needed because x still carries
        // the old CRC's high byte, which enters the result through x >> 8.
        const uint16_t t = (x ^ (x << 4)) & 0xFF;
        value = uint16_t((x >> 8) ^ (t << 8) ^ (t << 3) ^ (t >> 4));
    }
    return value;
}

uint8_t simCrc8(const uint8_t *bytes, size_t count, uint8_t start)
{
    uint8_t value = start;
    for (size_t i = 0; i < count; ++i) {
        value ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            value = uint8_t((value & 0x80) ? (value << 1) ^ 0x07 : value << 1);
    }
    return value;
}

std::vector<uint8_t> simHeader(uint8_t dest, uint8_t source, uint16_t cmd, uint16_t len)
{
    return {dest, source, uint8_t(cmd & 0xFF), uint8_t(cmd >> 8), uint8_t(len & 0xFF), uint8_t(len >> 8)};
}

std::vector<uint8_t> encodeSimFrame(const SimFrame &frame)
{
    std::vector<uint8_t> wire{kSimStartByte};
    const auto header = simHeader(frame.dest, frame.source, frame.cmd, uint16_t(frame.payload.size()));
    wire.insert(wire.end(), header.begin(), header.end());
    wire.insert(wire.end(), frame.payload.begin(), frame.payload.end());
    // The start byte is left out of the CRC here and in finishFrame.
    const uint16_t crc = simCrc16(wire.data() + 1, wire.size() - 1);
    wire.push_back(uint8_t(crc & 0xFF));
    wire.push_back(uint8_t(crc >> 8));
    return wire;
}

SimFrameParser::SimFrameParser(Handler handler) : handler_(std::move(handler)) {}

void SimFrameParser::feed(const uint8_t *bytes, size_t count)
{
    feed(bytes, count, std::chrono::steady_clock::now());
}

void SimFrameParser::feed(const uint8_t *bytes, size_t count, std::chrono::steady_clock::time_point now)
{
    // Must run before lastByte_ is updated. Bytes within one call share one time, so only gaps
    // between calls can count as a stall.
    if (midFrame() && now - lastByte_ > kStallLimit)
        reset();
    lastByte_ = now;
    feedRaw(bytes, count);
}

void SimFrameParser::feedRaw(const uint8_t *bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        feedByte(bytes[i]);
}

void SimFrameParser::reset()
{
    wire_.clear();
    expected_ = 0;
}

void SimFrameParser::feedByte(uint8_t byte)
{
    if (wire_.empty()) {
        if (byte == kSimStartByte)
            wire_.push_back(byte);
        return;
    }
    wire_.push_back(byte);
    // expected_ stays 0 until the header is complete at 7 bytes.
    if (wire_.size() == 1 + kSimHeaderSize)
        finishHeader();
    else if (expected_ != 0 && wire_.size() == expected_)
        finishFrame();
}

void SimFrameParser::finishHeader()
{
    const size_t len = size_t(wire_[5]) | size_t(wire_[6]) << 8;
    if (len > kSimMaxPayload) {
        resyncAfterStart();
        return;
    }
    // Start byte, header, payload and CRC: an empty payload gives 9, a 10-byte one 19.
    expected_ = 1 + kSimHeaderSize + len + 2;
}

void SimFrameParser::finishFrame()
{
    SimFrame frame;
    frame.dest = wire_[1];
    frame.source = wire_[2];
    frame.cmd = uint16_t(wire_[3] | wire_[4] << 8);
    frame.payload.assign(wire_.begin() + 1 + kSimHeaderSize, wire_.end() - 2);
    const uint16_t received = uint16_t(wire_[wire_.size() - 2] | wire_[wire_.size() - 1] << 8);
    // Leaves out the start byte and the two CRC bytes.
    const bool crcOk = simCrc16(wire_.data() + 1, wire_.size() - 3) == received;
    const std::vector<uint8_t> wire = std::move(wire_);
    // The parser is idle again before the handler runs, so a handler may feed or reset it.
    reset();
    handler_(wire, frame, crcOk);
}

// The rejected header may itself hold the start of the real frame.
void SimFrameParser::resyncAfterStart()
{
    // A copy, since feeding refills wire_. Six bytes remain, too few to complete a header, so this
    // cannot recurse.
    const std::vector<uint8_t> rest(wire_.begin() + 1, wire_.end());
    reset();
    feedRaw(rest.data(), rest.size());
}
