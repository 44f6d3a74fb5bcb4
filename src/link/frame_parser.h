#pragma once

#include "link/proto.h"

#include <cstdint>

// Finds and reads one reply frame from bytes handed to it in pieces of any size:
// start byte, 6 header bytes, payload, 2 CRC bytes. Every transport's receiver
// feeds it; only the waiting for bytes differs between them.
class FrameParser {
public:
    enum class Stage { Start, Header, Payload, Crc, Done, TooLong };

    // The reply is read into msg; the request it answers is noted first.
    explicit FrameParser(ProtoMessage &msg);

    Stage stage() const { return stage_; }
    bool finished() const { return stage_ == Stage::Done || stage_ == Stage::TooLong; }
    // Bytes the current stage still needs (the hunt for the start takes one at a time).
    int missing() const;
    // Takes bytes up to the end of the frame; returns how many it used.
    int feed(const uint8_t *bytes, int count);
    // Goes on as if the start byte had been seen (the TCP receiver reads a header
    // wherever its hunt stopped).
    void assumeStart();
    // The outcome: for a finished frame the checks of the reply, otherwise the code
    // of the stage the input ended in.
    int result() const;

private:
    void headerComplete();
    void payloadComplete();

    ProtoMessage &msg_;
    uint8_t requestDest_;
    uint16_t requestCmd_;
    Stage stage_ = Stage::Start;
    int have_ = 0;
    uint8_t header_[6] = {};
    uint8_t crc_[2] = {};
};

// Where a receiver takes its bytes from.
// A stream delivers what arrives, each read waiting at most the line's time-out.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Reads up to count bytes; returns how many arrived (fewer: the time-out ran out).
    virtual int read(uint8_t *bytes, int count) = 0;
    // A byte the hunt for the start passed over.
    virtual void skipped(uint8_t) {}
};

// A buffer that notifications fill and the receiver takes whole pieces from.
class BufferedSource {
public:
    virtual ~BufferedSource() = default;
    // Lets pending notifications add to the buffer; false when nothing more can
    // ever arrive (waiting would be in vain).
    virtual bool pump() = 0;
    virtual int buffered() const = 0;
    // The buffered bytes, in order: buffered() of them, to look at without taking.
    virtual const uint8_t *front() const = 0;
    // Takes exactly count bytes, waiting briefly for missing ones: 0, or nonzero
    // when they did not come (nothing is taken then).
    virtual int take(uint8_t *bytes, int count) = 0;
};

// The serial receiver: hunts the start byte by byte, then reads each part with
// the line's time-out. Result codes of protoEmpfRS232.
int receiveFromStream(ProtoMessage &msg, StreamSource &source);
// The TCP receiver: waits up to 2 s for a minimal frame, hunts the start among
// the bytes buffered, then takes each part. Result codes of protoEmpfTCP.
int receiveFromBuffer(ProtoMessage &msg, BufferedSource &source);
