#pragma once

#include <cstdint>
#include <optional>

constexpr int kProtoMaxData = 1024;
constexpr int kProtoFrameOverhead = 9;  // start byte, 6 header bytes, 2 CRC bytes
constexpr uint8_t kProtoStartByte = 0x02;
constexpr uint8_t kNodeController = 16;
constexpr uint8_t kNodePc = 0;
constexpr uint16_t kCmdErrorReply = 0xFFFF;

// One request or, after a successful exchange, the reply that overwrote it.
struct ProtoMessage {
    uint8_t dest;
    uint8_t source;
    uint16_t cmd;
    uint16_t len;
    alignas(4) uint8_t data[kProtoMaxData];
    uint16_t crc;
};

// Result codes of the receivers and of protoTalk (any other value is the
// controller's own error code from an error reply).
enum ProtoResult {
    kProtoOk = 0,
    kProtoNoLinkOrNoStart = 1,
    kProtoShortHeader = 2,
    kProtoShortPayload = 3,
    kProtoCrcMismatch = 4,
    kProtoNotForPc = 5,
    kProtoWrongNode = 6,
    kProtoWrongCommand = 7,
    // The line refused the request (a write failed): no reply is waited for.
    kProtoWriteFailed = 8,
};

class Link;

// The operations on one link (link.h).
// Frames the record and hands it to the open link: 0, or 1 when no link is open
// (or the record's len does not fit a frame).
int protoSend(Link &link, ProtoMessage &msg);
// Receive the reply to the request held in msg into msg; 1 when the link is not
// of that kind.
int protoEmpfRS232(Link &link, ProtoMessage &msg);
int protoEmpfTCP(Link &link, ProtoMessage &msg);
// Sends the request and receives its reply, with up to three attempts. On failure
// the record again holds the request exactly as it was handed in.
int protoTalk(Link &link, ProtoMessage &msg);

// The controller's error code in an error reply (cmd kCmdErrorReply, the code in
// its first four bytes, little-endian); nothing when msg is no error reply or too
// short to hold a code.
std::optional<int32_t> errorReplyCode(const ProtoMessage &msg);
// Whether a failed receive of result left the controller's error reply to request
// in reply: addressed to the PC from the node asked, with result as its code.
bool refusedBy(const ProtoMessage &reply, const ProtoMessage &request, int result);

// Builds the wire frame of msg into frame (at least len + 9 bytes) and returns its length.
int protoBuildFrame(ProtoMessage &msg, uint8_t *frame);
