/*
 * Lets the tests talk to the simulator in plain bytes, over a TCP socket or a pseudo-terminal.
 * exchange() builds a request, sends it through either kind of peer and checks the reply's nodes,
 * length and CRC before handing out command and payload. A peer's read() returns fewer bytes than
 * asked for when time runs out or the link fails, and exchange() turns that into an empty result.
 */
#include "raw_peer.h"

#include "framing.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

Bytes bytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

Bytes hexBytes(const std::string &hex)
{
    Bytes bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    // Digits are taken in pairs once the spaces are gone, so a single digit left at the end is
    // dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

Bytes requestFrame(uint16_t cmd, const Bytes &payload)
{
    return encodeSimFrame({kSimControllerNode, kSimPcNode, cmd, payload});
}

std::optional<Reply> exchange(RawPeer &peer, uint16_t cmd, const Bytes &payload, int timeoutMs)
{
    peer.send(requestFrame(cmd, payload));
    const Bytes head = peer.read(1 + kSimHeaderSize, timeoutMs);
    // The reply must come next in the stream, as no start byte is searched for, and its nodes are
    // those of the request swapped.
    if (head.size() != 1 + kSimHeaderSize || head[0] != kSimStartByte || head[1] != kSimPcNode ||
        head[2] != kSimControllerNode)
        return std::nullopt;
    const size_t len = size_t(head[5] | head[6] << 8);
    const Bytes rest = peer.read(len + 2, timeoutMs);
    if (rest.size() != len + 2)
        return std::nullopt;
    Bytes wire = head;
    wire.insert(wire.end(), rest.begin(), rest.end());
    // Leaves out the start byte and the two CRC bytes: for a 12-byte reply ending in 90 CF, the 9
    // bytes from index 1 are summed and compared with 0xCF90.
    if (simCrc16(wire.data() + 1, wire.size() - 3) != uint16_t(wire[wire.size() - 2] | wire[wire.size() - 1] << 8))
        return std::nullopt;
    return Reply{uint16_t(head[3] | head[4] << 8), Bytes(rest.begin(), rest.end() - 2)};
}

std::optional<int32_t> errorCode(const std::optional<Reply> &reply)
{
    if (!reply || reply->cmd != kSimErrorCmd || reply->payload.size() != 4)
        return std::nullopt;
    const Bytes &p = reply->payload;
    // Widened before shifting, because a top byte of 0x80 or more shifted by 24 as an int would
    // run into the sign bit.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

RawTcpPeer::RawTcpPeer(int port) : socket_(std::make_unique<QTcpSocket>())
{
    socket_->connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    socket_->waitForConnected(2000);
}

RawTcpPeer::~RawTcpPeer() = default;

bool RawTcpPeer::connected() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void RawTcpPeer::send(const Bytes &bytes)
{
    socket_->write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    socket_->waitForBytesWritten(1000);
}

Bytes RawTcpPeer::read(size_t count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    Bytes received;
    while (received.size() < count) {
        const int left = timeoutMs - int(clock.elapsed());
        if (socket_->bytesAvailable() == 0 && (left <= 0 || !socket_->waitForReadyRead(left)))
            break;
        // Takes no more than was asked for, so later bytes stay for the next call; exchange()
        // relies on this when it reads header and rest separately.
        const QByteArray chunk = socket_->read(qint64(count - received.size()));
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    return received;
}

bool RawTcpPeer::closedByPeer(int timeoutMs)
{
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        socket_->waitForReadyRead(int(timeoutMs - clock.elapsed()));
        // Data that arrives while waiting is thrown away, so replies have to be read before this
        // call.
        socket_->readAll();
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            return true;
    }
    return false;
}

RawPtyPeer::RawPtyPeer(const std::string &path)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios attributes{};
    if (fd_ >= 0 && tcgetattr(fd_, &attributes) == 0) {
        // Without raw mode the terminal would hold input until a newline, echo it and change
        // control bytes, which breaks binary frames.
        cfmakeraw(&attributes);
        tcsetattr(fd_, TCSANOW, &attributes);
    }
}

RawPtyPeer::~RawPtyPeer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void RawPtyPeer::send(const Bytes &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // The descriptor does not block, so a full line also ends up here and the rest stays
        // unsent.
        if (written <= 0)
            return;
        done += size_t(written);
    }
}

Bytes RawPtyPeer::read(size_t count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    Bytes received;
    while (received.size() < count) {
        const int left = timeoutMs - int(clock.elapsed());
        pollfd wait{fd_, POLLIN, 0};
        // poll also returns on a hang-up; read then gives 0 or an error, and the loop ends with
        // what has arrived.
        if (left <= 0 || ::poll(&wait, 1, left) <= 0)
            break;
        uint8_t buffer[4096];
        const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, count - received.size()));
        if (got <= 0)
            break;
        received.insert(received.end(), buffer, buffer + got);
    }
    return received;
}

} // namespace simtest
