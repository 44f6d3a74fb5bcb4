#pragma once

// A raw client of trm440-mqtt's gateway port that speaks frames, as the program
// does, for the MQTT tests.
#include "mqtt/gateway_frames.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The frame of a request to the controller from the PC, or to and from the nodes given.
inline std::vector<uint8_t> gatewayRequest(uint16_t cmd, const std::vector<uint8_t> &payload = {},
                                           uint8_t dest = kNodeController, uint8_t source = kNodePc)
{
    ProtoMessage msg{};
    msg.dest = dest;
    msg.source = source;
    msg.cmd = cmd;
    msg.len = uint16_t(payload.size());
    std::copy(payload.begin(), payload.end(), msg.data);
    return frameBytes(msg);
}

class FrameClient {
public:
    static constexpr int kConnectWait = 15000;  // ms
    static constexpr int kReplyWait = 3000;     // ms

    bool connect(unsigned port)
    {
        socket_.connectToHost("127.0.0.1", quint16(port));
        return socket_.waitForConnected(kConnectWait);
    }
    void send(const std::vector<uint8_t> &bytes)
    {
        socket_.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        socket_.waitForBytesWritten(kConnectWait);
    }
    // The next reply frame, or nothing within timeoutMs.
    std::optional<ProtoMessage> reply(int timeoutMs = kReplyWait)
    {
        QElapsedTimer timer;
        timer.start();
        while (got_.empty() && timer.elapsed() < timeoutMs) {
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(int(timeoutMs - timer.elapsed())))
                break;
            const QByteArray bytes = socket_.readAll();
            std::vector<ProtoMessage> frames;
            framer_.feed(reinterpret_cast<const uint8_t *>(bytes.data()), size_t(bytes.size()), frames);
            got_.insert(got_.end(), frames.begin(), frames.end());
        }
        if (got_.empty())
            return std::nullopt;
        const ProtoMessage first = got_.front();
        got_.pop_front();
        return first;
    }
    std::optional<ProtoMessage> exchange(uint16_t cmd, const std::vector<uint8_t> &payload = {})
    {
        send(gatewayRequest(cmd, payload));
        return reply();
    }
    // Whether the gateway closed the connection within timeoutMs.
    bool closedByPeer(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (socket_.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
            socket_.waitForReadyRead(100);
            socket_.readAll();
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }
    // Closes the connection (a FIN, with whatever was written sent first).
    void close()
    {
        socket_.flush();
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.waitForDisconnected(kConnectWait);
    }
    void abort() { socket_.abort(); }

private:
    QTcpSocket socket_;
    RequestFramer framer_;  // replies are frames like any other
    std::deque<ProtoMessage> got_;
};

inline std::string frameText(const ProtoMessage &msg)
{
    return std::string(reinterpret_cast<const char *>(msg.data), msg.len);
}

// The error code of an error reply, or nothing for any other frame.
inline std::optional<int32_t> errorCode(const ProtoMessage &msg)
{
    if (msg.cmd != kCmdErrorReply || msg.len < 4)
        return std::nullopt;
    return int32_t(uint32_t(msg.data[0]) | uint32_t(msg.data[1]) << 8 | uint32_t(msg.data[2]) << 16 |
                   uint32_t(msg.data[3]) << 24);
}
