#include "link/proto.h"

#include "link/crc16.h"
#include "link/link_state.h"
#include "link/tcp_link.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "platform/profile.h"
#include "platform/rs232.h"
#include "platform/runtime.h"
#include "platform/tcp.h"

#include <cstring>

ProtoMessage protoMsg;

namespace {
constexpr int kHeaderSize = 6;
constexpr int kFrameBufferSize = 1600;
constexpr int kAttempts = 3;
constexpr double kSendSettle = 0.01;
constexpr double kRetryPause = 0.05;
constexpr double kTcpReplyWait = 2.0;
constexpr int kErrorCodeSize = 4;

void encodeHeader(const ProtoMessage &msg, uint8_t *header)
{
    header[0] = msg.dest;
    header[1] = msg.source;
    header[2] = uint8_t(msg.cmd & 0xFF);
    header[3] = uint8_t(msg.cmd >> 8);
    header[4] = uint8_t(msg.len & 0xFF);
    header[5] = uint8_t(msg.len >> 8);
}

void decodeHeader(const uint8_t *header, ProtoMessage &msg)
{
    msg.dest = header[0];
    msg.source = header[1];
    msg.cmd = uint16_t(header[2] | header[3] << 8);
    msg.len = uint16_t(header[4] | header[5] << 8);
}

void computeCrc(ProtoMessage &msg)
{
    uint8_t header[kHeaderSize];
    encodeHeader(msg, header);
    crc16Accu = 0xFFFF;
    for (uint8_t b : header)
        crc16(b);
    for (int i = 0; i < msg.len; ++i)
        crc16(msg.data[i]);
    msg.crc = crc16Accu;
}

// The checks every reply passes, in their fixed order.
int validateReply(const ProtoMessage &msg, uint16_t receivedCrc, uint8_t requestDest,
                  uint16_t requestCmd)
{
    if (receivedCrc != msg.crc)
        return kProtoCrcMismatch;
    if (msg.dest != kNodePc)
        return kProtoNotForPc;
    if (msg.source != requestDest)
        return kProtoWrongNode;
    if (msg.cmd == requestCmd)
        return kProtoOk;
    if (msg.cmd == kCmdErrorReply) {
        // Too short to hold a code: whatever follows in the buffer is no answer.
        if (msg.len < kErrorCodeSize)
            return kProtoShortPayload;
        uint32_t code = uint32_t(msg.data[0]) | uint32_t(msg.data[1]) << 8 |
                        uint32_t(msg.data[2]) << 16 | uint32_t(msg.data[3]) << 24;
        return int32_t(code);
    }
    return kProtoWrongCommand;
}

void askToExit()
{
    talkErrorOpen = 1;
    if (ConfirmPopup("Error", "Communication error - EXIT program?"))
        QuitUserInterface(1);
    talkErrorOpen = 0;
}

int receiveReply(ProtoMessage &msg, int sendResult)
{
    // Profile 1.15 always listens after a send, even when nothing went out.
    if (isProfile115())
        return tcpConnected == 1 ? protoEmpfTCP(msg) : protoEmpfRS232(msg);
    int result = sendResult;
    if (result == kProtoOk && tcpConnected == 1)
        result = protoEmpfTCP(msg);
    if (result == kProtoOk && rs232Port != 0)
        result = protoEmpfRS232(msg);
    return result;
}
}

int protoBuildFrame(ProtoMessage &msg, uint8_t *frame)
{
    computeCrc(msg);
    frame[0] = kProtoStartByte;
    encodeHeader(msg, frame + 1);
    std::memcpy(frame + 1 + kHeaderSize, msg.data, msg.len);
    frame[1 + kHeaderSize + msg.len] = uint8_t(msg.crc & 0xFF);
    frame[2 + kHeaderSize + msg.len] = uint8_t(msg.crc >> 8);
    return msg.len + kProtoFrameOverhead;
}

int protoSend(ProtoMessage &msg)
{
    if (rs232Port != 0) {
        // Whatever the controller sent on its own since the last exchange is dropped.
        Delay(kSendSettle);
        FlushInQ(rs232Port);
    }
    if (tcpConnected == 1)
        Dive_FlushTCP();
    if (msg.len > kProtoMaxData)
        return kProtoNoLinkOrNoStart;

    uint8_t frame[kFrameBufferSize];
    const int frameLength = protoBuildFrame(msg, frame);
    if (rs232Port != 0) {
        ComWrt(rs232Port, frame, frameLength);
        return kProtoOk;
    }
    if (tcpConnected == 1) {
        Dive_SendTCP(frame, frameLength);
        return kProtoOk;
    }
    return kProtoNoLinkOrNoStart;
}

int protoEmpfRS232(ProtoMessage &msg)
{
    const uint8_t requestDest = msg.dest;
    const uint16_t requestCmd = msg.cmd;

    for (;;) {
        const int b = ComRdByte(rs232Port);
        if (b < 0)
            return kProtoNoLinkOrNoStart;
        if (b == kProtoStartByte)
            break;
    }
    uint8_t header[kHeaderSize];
    if (ComRd(rs232Port, header, kHeaderSize) < kHeaderSize)
        return kProtoShortHeader;
    decodeHeader(header, msg);
    if (msg.len > kProtoMaxData || ComRd(rs232Port, msg.data, msg.len) < msg.len)
        return kProtoShortPayload;

    computeCrc(msg);
    const int low = ComRdByte(rs232Port);
    const int high = ComRdByte(rs232Port);
    if (low < 0 || high < 0)
        return kProtoCrcMismatch;
    return validateReply(msg, uint16_t(low | high << 8), requestDest, requestCmd);
}

int protoEmpfTCP(ProtoMessage &msg)
{
    const uint8_t requestDest = msg.dest;
    const uint16_t requestCmd = msg.cmd;
    const double start = Timer();

    for (;;) {
        ProcessTCPEvents();
        if (Dive_RxNumTCP() >= kProtoFrameOverhead)
            break;
        if (Timer() - start > kTcpReplyWait)
            return kProtoNoLinkOrNoStart;
    }

    const int buffered = Dive_RxNumTCP();
    for (int i = 0; i < buffered; ++i) {
        uint8_t b = 0;
        int one = 1;
        if (Dive_ReadTCP(&b, one) != 0 || b == kProtoStartByte)
            break;
    }
    if (Dive_RxNumTCP() < kHeaderSize)
        return kProtoNoLinkOrNoStart;

    uint8_t header[kHeaderSize];
    int headerSize = kHeaderSize;
    if (Dive_ReadTCP(header, headerSize) != 0)
        return kProtoShortHeader;
    decodeHeader(header, msg);
    int payloadSize = msg.len;
    if (msg.len > kProtoMaxData || Dive_ReadTCP(msg.data, payloadSize) != 0)
        return kProtoShortPayload;

    computeCrc(msg);
    uint8_t crcBytes[2];
    int crcSize = 2;
    if (Dive_ReadTCP(crcBytes, crcSize) != 0)
        return kProtoCrcMismatch;
    return validateReply(msg, uint16_t(crcBytes[0] | crcBytes[1] << 8), requestDest, requestCmd);
}

int protoTalk(ProtoMessage &msg)
{
    const ProtoMessage request = msg;
    int result = kProtoNoLinkOrNoStart;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = receiveReply(msg, protoSend(msg));
        if (result == kProtoOk) {
            lastTalkTime = Timer();
            return kProtoOk;
        }
        msg = request;
        Delay(kRetryPause);
    }
    // Profile 1.15 asks after every third failure, even while a question is open.
    if (comSilent == 0 && (isProfile115() || talkErrorOpen == 0))
        askToExit();
    return result;
}
