#include "link/frame_parser.h"

#include "link/crc16.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kHeaderSize = 6;
constexpr int kCrcSize = 2;
constexpr double kBufferedReplyWait = 2.0;

// Covers the raw header and the payload, but not the start byte.
uint16_t frameCrc(const uint8_t *header, const ProtoMessage &msg)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < kHeaderSize; ++i)
        crc = crc16Step(crc, header[i]);
    for (int i = 0; i < msg.len; ++i)
        crc = crc16Step(crc, msg.data[i]);
    return crc;
}
}

// The copies are needed because headerComplete overwrites dest and cmd in the same record, and
// result compares the reply with the request.
FrameParser::FrameParser(ProtoMessage &msg) : msg_(msg), requestDest_(msg.dest), requestCmd_(msg.cmd) {}

int FrameParser::missing() const
{
    switch (stage_) {
    case Stage::Start: return 1;
    case Stage::Header: return kHeaderSize - have_;
    case Stage::Payload: return msg_.len - have_;
    case Stage::Crc: return kCrcSize - have_;
    default: return 0;
    }
}

void FrameParser::assumeStart()
{
    if (stage_ == Stage::Start) {
        stage_ = Stage::Header;
        have_ = 0;
    }
}

void FrameParser::headerComplete()
{
    msg_.dest = header_[0];
    msg_.source = header_[1];
    msg_.cmd = uint16_t(header_[2] | header_[3] << 8);
    msg_.len = uint16_t(header_[4] | header_[5] << 8);
    have_ = 0;
    // A longer payload does not fit the record: it is refused before any of it is read.
    stage_ = msg_.len > kProtoMaxData ? Stage::TooLong : Stage::Payload;
    // An empty payload has no last byte to trigger payloadComplete, so it is called here.
    if (stage_ == Stage::Payload && msg_.len == 0)
        payloadComplete();
}

void FrameParser::payloadComplete()
{
    // msg_.crc gets the computed value; the received bytes stay in crc_ until result compares the
    // two.
    msg_.crc = frameCrc(header_, msg_);
    have_ = 0;
    stage_ = Stage::Crc;
}

int FrameParser::feed(const uint8_t *bytes, int count)
{
    int used = 0;
    while (used < count && !finished()) {
        // A step stays within one stage: with 10 bytes in hand and 4 header bytes missing, take is
        // 4 and the loop goes round again for the rest.
        const int take = std::min(count - used, missing());
        switch (stage_) {
        case Stage::Start:
            if (bytes[used] == kProtoStartByte)
                assumeStart();
            break;
        case Stage::Header:
            std::memcpy(header_ + have_, bytes + used, size_t(take));
            if ((have_ += take) == kHeaderSize)
                headerComplete();
            // The last of the bytes taken is counted by the ++used below.
            used += take - 1;
            break;
        case Stage::Payload:
            std::memcpy(msg_.data + have_, bytes + used, size_t(take));
            if ((have_ += take) == msg_.len)
                payloadComplete();
            used += take - 1;
            break;
        case Stage::Crc:
            std::memcpy(crc_ + have_, bytes + used, size_t(take));
            if ((have_ += take) == kCrcSize)
                stage_ = Stage::Done;
            used += take - 1;
            break;
        default:
            break;
        }
        ++used;
    }
    return used;
}

// The checks every reply passes, in their fixed order.
int FrameParser::result() const
{
    switch (stage_) {
    case Stage::Start: return kProtoNoLinkOrNoStart;
    case Stage::Header: return kProtoShortHeader;
    case Stage::Payload:
    case Stage::TooLong: return kProtoShortPayload;
    case Stage::Crc: return kProtoCrcMismatch;
    case Stage::Done: break;
    }
    if (uint16_t(crc_[0] | crc_[1] << 8) != msg_.crc)
        return kProtoCrcMismatch;
    if (msg_.dest != kNodePc)
        return kProtoNotForPc;
    if (msg_.source != requestDest_)
        return kProtoWrongNode;
    if (msg_.cmd == requestCmd_)
        return kProtoOk;
    if (msg_.cmd == kCmdErrorReply) {
        // Too short to hold a code: whatever follows in the buffer is no answer.
        const std::optional<int32_t> code = errorReplyCode(msg_);
        return code ? *code : kProtoShortPayload;
    }
    return kProtoWrongCommand;
}

int receiveFromStream(ProtoMessage &msg, StreamSource &source)
{
    FrameParser parser(msg);
    uint8_t bytes[kProtoMaxData];
    while (!parser.finished()) {
        // The CRC comes as two single bytes, each with its own time-out.
        const int wanted = parser.stage() == FrameParser::Stage::Crc ? 1 : parser.missing();
        const int got = std::max(source.read(bytes, wanted), 0);
        const bool hunting = parser.stage() == FrameParser::Stage::Start;
        parser.feed(bytes, got);
        if (hunting && got == 1 && parser.stage() == FrameParser::Stage::Start)
            source.skipped(bytes[0]);
        if (got < wanted)
            return parser.result();
    }
    return parser.result();
}

namespace {
// The length of header, payload and CRC when all of them are buffered, else 0.
int wholeFrameBuffered(const BufferedSource &source)
{
    const int have = source.buffered();
    if (have < kHeaderSize)
        return 0;
    const uint8_t *header = source.front();
    const int length = header[4] | header[5] << 8;
    const int whole = kHeaderSize + length + kCrcSize;
    return length <= kProtoMaxData && have >= whole ? whole : 0;
}
}

int receiveFromBuffer(ProtoMessage &msg, BufferedSource &source)
{
    // The clock is first read after the first wait, which a reply usually ends:
    // the 2 s run from there, later by at most that one wait.
    double start = -1;
    for (;;) {
        const bool more = source.pump();
        if (source.buffered() >= kProtoFrameOverhead)
            break;
        const double now = Timer();
        if (start < 0)
            start = now;
        if (!more || now - start > kBufferedReplyWait)
            return kProtoNoLinkOrNoStart;
    }

    FrameParser parser(msg);
    const int buffered = source.buffered();
    for (int i = 0; i < buffered && parser.stage() == FrameParser::Stage::Start; ++i) {
        uint8_t b = 0;
        if (source.take(&b, 1) != 0)
            break;
        parser.feed(&b, 1);
    }
    if (source.buffered() < kHeaderSize)
        return kProtoNoLinkOrNoStart;
    parser.assumeStart();

    uint8_t bytes[kHeaderSize + kProtoMaxData + kCrcSize];
    // A reply is usually all there: taken in one piece, which the parser reads as it
    // would its parts. A take that fails fails as the header's would.
    const int whole = wholeFrameBuffered(source);
    if (whole > 0) {
        if (source.take(bytes, whole) != 0)
            return parser.result();
        parser.feed(bytes, whole);
    }
    while (!parser.finished()) {
        const int wanted = parser.missing();
        if (source.take(bytes, wanted) != 0)
            return parser.result();
        parser.feed(bytes, wanted);
    }
    return parser.result();
}
