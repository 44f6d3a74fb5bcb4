/*
 * Collects TCP bytes in a buffer that notifications fill at the end and reads empty from the
 * front. ClientTCPCB passes each event to the transport given as callback data; a waiting read
 * lets those events run by calling ProcessTCPEvents between its looks at the buffer. Read errors
 * reach the reader through rxError_. The Dive_* calls work on the current link's line when that is
 * a TCP one.
 */
#include "link/tcp_link.h"

#include "link/link.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/tcp.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr int kTcpRxLimit = kTcpRxBufSize - 1;
constexpr unsigned kTcpIoTimeoutMs = 1000;
constexpr double kReadWait = 0.1;
}

TcpTransport::~TcpTransport()
{
    if (up_ && handle_ != 0)
        DisconnectFromTCPServer(handle_);
}

int TcpTransport::connect(const char *server, unsigned port, unsigned timeoutMs)
{
    // The object's own address is the callback data, so it must not move while the connection
    // lives.
    return ConnectToTCPServerEx(&handle_, port, server, ClientTCPCB, this, timeoutMs, 0);
}

void TcpTransport::peerClosed()
{
    // Held in a local because the report may let this transport be replaced; the test after it
    // then reads no member of an object that may be gone.
    Link *link = link_;
    if (link)
        link->noteClosedByPeer();
    LinkReport &report = link ? link->report() : linkReport();
    // Profile 1.15 keeps the link marked up until the user has read the message;
    // meanwhile another line may have taken this one's place.
    if (isProfile115()) {
        report.peerClosed();
        if (!link || link->transport() == this)
            up_ = false;
    } else {
        // Cleared before the report, so code that runs while the user is told already sees the
        // line down.
        up_ = false;
        report.peerClosed();
    }
}

void TcpTransport::appendReceivedBytes()
{
    const int room = kTcpRxLimit - rxCount_;
    if (room <= 0)
        return;
    const int n = ClientTCPRead(handle_, rxBuf_ + rxCount_, size_t(room), kTcpIoTimeoutMs);
    if (n < 0)
        rxError_ = n;
    else
        rxCount_ += n;
}

void TcpTransport::notify(int event)
{
    if (event == TCP_DISCONNECT)
        peerClosed();
    else if (event == TCP_DATAREADY)
        appendReceivedBytes();
}

void TcpTransport::receiveBytes(const uint8_t *bytes, int count)
{
    // Bytes beyond the room are dropped: with 4990 held and 20 offered, 9 are kept.
    count = std::clamp(count, 0, kTcpRxLimit - rxCount_);
    std::memcpy(rxBuf_ + rxCount_, bytes, size_t(count));
    rxCount_ += count;
}

int TcpTransport::send(const void *bytes, int count)
{
    auto *next = static_cast<const uint8_t *>(bytes);
    while (count > 0) {
        const int written = ClientTCPWrite(handle_, next, size_t(count), kTcpIoTimeoutMs);
        if (written < 0)
            return written;
        next += written;
        count -= written;
    }
    return 0;
}

int TcpTransport::read(void *destination, int count)
{
    const double start = Timer();
    if (count > kTcpRxBufSize || count < 0)
        return -1;
    for (;;) {
        // A noted error goes ahead of buffered bytes and is handed out once.
        if (rxError_ != 0)
            return std::exchange(rxError_, 0);
        if (rxCount_ >= count) {
            std::memcpy(destination, rxBuf_, size_t(count));
            // With 10 bytes held and 6 taken, the last 4 move to the front. The ranges can
            // overlap, hence memmove.
            std::memmove(rxBuf_, rxBuf_ + count, size_t(rxCount_ - count));
            rxCount_ -= count;
            return 0;
        }
        ProcessTCPEvents();
        if (Timer() - start >= kReadWait || (link_ && link_->cancelled()))
            return rxCount_ + 1;
    }
}

int TcpTransport::flush() { return std::exchange(rxCount_, 0); }

// A cancelled link waits no longer for a reply.
bool TcpTransport::pump()
{
    ProcessTCPEvents();
    return !(link_ && link_->cancelled());
}

TcpTransport *currentTcp()
{
    Transport *line = currentLink().transport();
    return line && line->kind() == LinkKind::Tcp ? static_cast<TcpTransport *>(line) : nullptr;
}

int ClientTCPCB(unsigned, int event, int, void *callbackData)
{
    // Without callback data the event goes to the current link's TCP line, and is ignored if there
    // is none.
    TcpTransport *tcp = callbackData ? static_cast<TcpTransport *>(callbackData) : currentTcp();
    if (tcp)
        tcp->notify(event);
    return 0;
}

int Dive_SendTCP(const void *bytes, int count)
{
    TcpTransport *tcp = currentTcp();
    return tcp ? tcp->send(bytes, count) : -1;
}

int Dive_ReadTCP(void *destination, int &count)
{
    TcpTransport *tcp = currentTcp();
    return tcp ? tcp->read(destination, count) : -1;
}

// Without a TCP line this and Dive_RxNumTCP give 0, where send and read give -1.
int Dive_FlushTCP()
{
    TcpTransport *tcp = currentTcp();
    return tcp ? tcp->flush() : 0;
}

int Dive_RxNumTCP()
{
    const TcpTransport *tcp = currentTcp();
    return tcp ? tcp->rxCount() : 0;
}
