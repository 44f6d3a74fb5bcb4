#include "link/tcp_transport.h"

#include "link/link.h"
#include "platform/clock.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr int kTcpRxLimit = kTcpRxBufSize - 1;
constexpr unsigned kTcpIoTimeoutMs = 1000;
constexpr double kReadWait = 0.1;
}

int TcpTransport::connect(const char *server, unsigned port, unsigned timeoutMs)
{
    // The handler captures this, so the transport must stay in place as long as the client can
    // call it.
    return client_.ConnectToTCPServerEx(port, server, [this](int event) { notify(event); }, timeoutMs);
}

// Only state changes here, inside the notification: the link tells its report
// once the notification has returned, from the event loop or from the exchange
// that was waiting. Profile 1.15 keeps the line up until the user has read it.
void TcpTransport::peerClosed()
{
    if (!isProfile115())
        up_ = false;
    if (!link_)
        return;
    // Noted before the call is queued, so a waiting exchange can tell it first; the queued call
    // then finds nothing left to tell.
    link_->notePeerClosed();
    // Dropped with the transport, should the link let go of it first.
    QMetaObject::invokeMethod(&notifier_, [link = link_] { link->tellPeerClosed(); }, Qt::QueuedConnection);
}

void TcpTransport::moveToThread(QThread *thread)
{
    // Both move together, so that the queued close runs on the thread that handles the client's
    // events.
    client_.moveToThread(thread);
    notifier_.moveToThread(thread);
}

void TcpTransport::appendReceivedBytes()
{
    // With 4000 bytes held at most 999 more are read; a full buffer skips the read.
    const int room = kTcpRxLimit - rxCount_;
    if (room <= 0)
        return;
    const int n = client_.ClientTCPRead(rxBuf_ + rxCount_, size_t(room), kTcpIoTimeoutMs);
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
    count = std::clamp(count, 0, kTcpRxLimit - rxCount_);
    std::memcpy(rxBuf_ + rxCount_, bytes, size_t(count));
    rxCount_ += count;
}

int TcpTransport::send(const void *bytes, int count)
{
    auto *next = static_cast<const uint8_t *>(bytes);
    // A write may take only part: if 600 of 1033 bytes go out, the next round offers the remaining
    // 433.
    while (count > 0) {
        const int written = client_.ClientTCPWrite(next, size_t(count), kTcpIoTimeoutMs);
        if (written < 0)
            return written;
        next += written;
        count -= written;
    }
    return 0;
}

int TcpTransport::read(void *destination, int count)
{
    if (count > kTcpRxBufSize || count < 0)
        return -1;
    // The clock is read only once a wait begins: bytes already held cost none.
    double start = -1;
    for (;;) {
        if (rxError_ != 0)
            return std::exchange(rxError_, 0);
        if (rxCount_ >= count) {
            std::memcpy(destination, rxBuf_, size_t(count));
            std::memmove(rxBuf_, rxBuf_ + count, size_t(rxCount_ - count));
            rxCount_ -= count;
            return 0;
        }
        if (start < 0)
            start = Timer();
        if (!pump() || Timer() - start >= kReadWait)
            return rxCount_ + 1;
    }
}

// Only the count is cleared; a noted read error stays for the next read.
int TcpTransport::flush() { return std::exchange(rxCount_, 0); }

// A connection the peer closed brings nothing more, and a cancelled link waits no
// longer for a reply.
bool TcpTransport::pump()
{
    client_.ProcessTCPEvents();
    return client_.connected() && !(link_ && link_->cancelled());
}

TcpTransport *tcpOf(Link &link)
{
    Transport *line = link.transport();
    return line && line->kind() == LinkKind::Tcp ? static_cast<TcpTransport *>(line) : nullptr;
}

int Dive_SendTCP(Link &link, const void *bytes, int count)
{
    TcpTransport *tcp = tcpOf(link);
    return tcp ? tcp->send(bytes, count) : -1;
}

int Dive_ReadTCP(Link &link, void *destination, int &count)
{
    TcpTransport *tcp = tcpOf(link);
    return tcp ? tcp->read(destination, count) : -1;
}

int Dive_FlushTCP(Link &link)
{
    TcpTransport *tcp = tcpOf(link);
    return tcp ? tcp->flush() : 0;
}

int Dive_RxNumTCP(Link &link)
{
    const TcpTransport *tcp = tcpOf(link);
    return tcp ? tcp->rxCount() : 0;
}
