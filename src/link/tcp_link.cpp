#include "link/tcp_link.h"

#include "link/link_state.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "platform/profile.h"
#include "platform/tcp.h"

#include <cstring>

unsigned tcpHandle = 0;
uint8_t tcpRxBuf[kTcpRxBufSize];
int tcpRxCount = 0;
int tcpRxError = 0;

namespace {
constexpr int kTcpRxLimit = kTcpRxBufSize - 1;
constexpr unsigned kTcpIoTimeoutMs = 1000;
constexpr double kReadWait = 0.1;

void reportServerClosed()
{
    tcpClosedByPeer = 1;
    // Profile 1.15 keeps the link marked up until the user has read the message.
    if (isProfile115()) {
        MessagePopup("TCP Client", "Server has closed connection!");
        tcpConnected = 0;
    } else {
        tcpConnected = 0;
        MessagePopup("TCP Client", "Server has closed connection!");
    }
}

void appendReceivedBytes()
{
    const int room = kTcpRxLimit - tcpRxCount;
    if (room <= 0)
        return;
    const int n = ClientTCPRead(tcpHandle, tcpRxBuf + tcpRxCount, size_t(room), kTcpIoTimeoutMs);
    if (n < 0)
        tcpRxError = n;
    else
        tcpRxCount += n;
}
}

int ClientTCPCB(unsigned, int event, int, void *)
{
    if (event == TCP_DISCONNECT)
        reportServerClosed();
    else if (event == TCP_DATAREADY)
        appendReceivedBytes();
    return 0;
}

int Dive_SendTCP(const void *bytes, int count)
{
    auto *next = static_cast<const uint8_t *>(bytes);
    while (count > 0) {
        const int written = ClientTCPWrite(tcpHandle, next, size_t(count), kTcpIoTimeoutMs);
        if (written < 0)
            return written;
        next += written;
        count -= written;
    }
    return 0;
}

int Dive_ReadTCP(void *destination, int &count)
{
    const double start = Timer();
    if (count > kTcpRxBufSize || count < 0)
        return -1;
    for (;;) {
        if (tcpRxError != 0) {
            const int error = tcpRxError;
            tcpRxError = 0;
            return error;
        }
        if (tcpRxCount >= count) {
            std::memcpy(destination, tcpRxBuf, size_t(count));
            std::memmove(tcpRxBuf, tcpRxBuf + count, size_t(tcpRxCount - count));
            tcpRxCount -= count;
            return 0;
        }
        ProcessTCPEvents();
        if (Timer() - start >= kReadWait)
            return tcpRxCount + 1;
    }
}

int Dive_FlushTCP()
{
    const int dropped = tcpRxCount;
    tcpRxCount = 0;
    return dropped;
}

int Dive_RxNumTCP() { return tcpRxCount; }

void resetTcpLink()
{
    tcpHandle = 0;
    tcpRxCount = 0;
    tcpRxError = 0;
}
