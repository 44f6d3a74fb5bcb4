/*
 * Turns a message record into the bytes that go on the line, and tells the controller's error
 * reply from a fault. Link calls both during an exchange; the proto functions at the end only pass
 * on to the Link.
 */
#include "link/proto.h"

#include "link/crc16.h"
#include "link/link.h"

#include <cstring>


namespace {
constexpr int kHeaderSize = 6;
constexpr int kErrorCodeSize = 4;

// Goes straight to the transport, so unlike Link::receive it tells the trace nothing.
int receiveOn(Link &link, LinkKind kind, ProtoMessage &msg)
{
    Transport *line = link.transport();
    return line && line->kind() == kind ? line->receive(msg) : kProtoNoLinkOrNoStart;
}
}

std::optional<int32_t> errorReplyCode(const ProtoMessage &msg)
{
    if (msg.cmd != kCmdErrorReply || msg.len < kErrorCodeSize)
        return std::nullopt;
    return int32_t(uint32_t(msg.data[0]) | uint32_t(msg.data[1]) << 8 | uint32_t(msg.data[2]) << 16 |
                   uint32_t(msg.data[3]) << 24);
}

bool refusedBy(const ProtoMessage &reply, const ProtoMessage &request, int result)
{
    // The reply record starts out with the request's own command, so a request carrying the error
    // command would prove nothing.
    if (request.cmd == kCmdErrorReply || reply.dest != kNodePc || reply.source != request.dest)
        return false;
    const std::optional<int32_t> code = errorReplyCode(reply);
    return code && *code == result;
}

int protoBuildFrame(ProtoMessage &msg, uint8_t *frame)
{
    frame[0] = kProtoStartByte;
    frame[1] = msg.dest;
    frame[2] = msg.source;
    frame[3] = uint8_t(msg.cmd & 0xFF);
    frame[4] = uint8_t(msg.cmd >> 8);
    frame[5] = uint8_t(msg.len & 0xFF);
    frame[6] = uint8_t(msg.len >> 8);
    // The length is not checked here: Link::transmit turns away a len above kProtoMaxData first.
    std::memcpy(frame + 1 + kHeaderSize, msg.data, msg.len);
    // The start byte is left out: len 4 gives a CRC over 10 bytes, stored in frame[11] and
    // frame[12].
    const uint16_t crc = crc16Of(frame + 1, size_t(kHeaderSize + msg.len));
    msg.crc = crc;
    frame[1 + kHeaderSize + msg.len] = uint8_t(crc & 0xFF);
    frame[2 + kHeaderSize + msg.len] = uint8_t(crc >> 8);
    return msg.len + kProtoFrameOverhead;
}

int protoSend(Link &link, ProtoMessage &msg) { return link.send(msg); }

int protoEmpfRS232(Link &link, ProtoMessage &msg) { return receiveOn(link, LinkKind::Serial, msg); }

int protoEmpfTCP(Link &link, ProtoMessage &msg) { return receiveOn(link, LinkKind::Tcp, msg); }

int protoTalk(Link &link, ProtoMessage &msg) { return link.exchange(msg); }
