#pragma once

#include "link/frame_parser.h"
#include "link/transport.h"
#include "platform/tcp.h"

#include <QObject>

#include <cstdint>

// The TCP side of the link: its own connection and the receive buffer that the
// connection's notification routine fills and the frame receiver empties.
constexpr int kTcpRxBufSize = 5000;

class TcpTransport : public Transport, private BufferedSource {
public:
    TcpTransport() = default;

    // Connects to server:port within timeoutMs with this transport's notification
    // routine: 0, or the platform's error.
    int connect(const char *server, unsigned port, unsigned timeoutMs);
    TcpClient &client() { return client_; }

    LinkKind kind() const override { return LinkKind::Tcp; }
    bool up() const override { return up_; }
    void discardInput() override { flush(); }
    int write(const uint8_t *frame, int length) override { return send(frame, length); }
    int receive(ProtoMessage &msg) override { return receiveFromBuffer(msg, *this); }
    void processEvents() override { client_.ProcessTCPEvents(); }
    void markDown() override { up_ = false; }
    void moveToThread(QThread *thread) override;

    // The notification routine's work: TCP_DISCONNECT and TCP_DATAREADY.
    void notify(int event);
    // Sends all bytes; 0 or the platform's negative error.
    int send(const void *bytes, int count);
    // Takes exactly count bytes from the front of the buffer, waiting up to 0.1 s.
    // 0 on success; -1 when count exceeds 5000; a pending read error; or
    // count held + 1 when the bytes did not arrive in time (the buffer is left as it is).
    int read(void *destination, int count);
    // Drops the buffered bytes; returns how many there were.
    int flush();
    int rxCount() const { return rxCount_; }
    const uint8_t *rxBuf() const { return rxBuf_; }
    int rxError() const { return rxError_; }
    // Puts bytes into the buffer, or a read error, as a notification would (tests, fuzzing).
    void receiveBytes(const uint8_t *bytes, int count);
    void failRead(int error) { rxError_ = error; }

private:
    bool pump() override;
    int buffered() const override { return rxCount_; }
    const uint8_t *front() const override { return rxBuf_; }
    int take(uint8_t *bytes, int count) override { return read(bytes, count); }
    void peerClosed();
    void appendReceivedBytes();

    TcpClient client_;
    QObject notifier_;  // the peer's close is told through its thread's event loop
    bool up_ = true;
    uint8_t rxBuf_[kTcpRxBufSize];
    int rxCount_ = 0;  // bytes held in rxBuf_, 0..4999
    int rxError_ = 0;  // read error not yet passed on; 0 when none
};

// The TCP operations on a link; with no TCP line there they do nothing
// (send, read: -1; flush, count: 0).
int Dive_SendTCP(Link &link, const void *bytes, int count);
int Dive_ReadTCP(Link &link, void *destination, int &count);
int Dive_FlushTCP(Link &link);
int Dive_RxNumTCP(Link &link);
// The link's TCP line, attached or not; null when it has none.
TcpTransport *tcpOf(Link &link);
