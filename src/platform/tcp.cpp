#include "platform/tcp.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {
// Each ProcessTCPEvents call waits at most this long in total, so a receiver can
// poll it in a loop without burning a core.
constexpr int kProcessWaitMs = 1;

std::vector<QString> configuredAddresses()
{
    std::vector<QString> list;
    const QStringList entries =
        qEnvironmentVariable("TRM440_LOCAL_ADDRESSES").split(',', Qt::SkipEmptyParts);
    for (const QString &entry : entries)
        if (!entry.trimmed().isEmpty())
            list.push_back(entry.trimmed());
    return list;
}

std::vector<QString> interfaceAddresses()
{
    std::vector<QString> list;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                list.push_back(entry.ip().toString());
    }
    return list;
}
}

TcpClient::TcpClient() = default;

TcpClient::~TcpClient()
{
    DisconnectFromTCPServer();
}

bool TcpClient::connected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void TcpClient::moveToThread(QThread *thread)
{
    if (socket_)
        socket_->moveToThread(thread);
}

void TcpClient::notify(int event)
{
    if (!notification_)
        return;
    if (event == TCP_DISCONNECT) {
        if (disconnectReported_)
            return;
        disconnectReported_ = true;
    }
    // The routine may end this connection's owner; then nothing of it is touched again.
    const std::weak_ptr<bool> alive = alive_;
    ++notifying_;
    notification_(event);
    if (alive.expired())
        return;
    --notifying_;
    // A conversation the peer ended is over once its routine has heard of it.
    if (event == TCP_DISCONNECT)
        DisconnectFromTCPServer();
}

// Unbuffered, the socket leaves the connected state without a signal when a read
// meets the end of the stream, and only marks its error when a write meets a reset:
// what it met is read from its error.
void TcpClient::tellIfPeerClosed()
{
    if (!socket_ || disconnectReported_ || notifying_ > 0 || waiting_ > 0)
        return;
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
        notify(TCP_DISCONNECT);
}

// A signal from the event loop, or from inside one of our own waits, which tell a
// close themselves once they return.
void TcpClient::socketSignalled(bool bytesArrived)
{
    const std::weak_ptr<bool> alive = alive_;
    ++signalling_;
    if (bytesArrived && !reading_) {
        ++announced_;
        notify(TCP_DATAREADY);
        if (alive.expired())
            return;
    }
    tellIfPeerClosed();
    if (!alive.expired())
        --signalling_;
}

void TcpClient::watch()
{
    QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] { socketSignalled(true); });
    QObject::connect(socket_, &QTcpSocket::disconnected, socket_, [this] { socketSignalled(false); });
}

bool TcpClient::waitForReadable(int timeoutMs)
{
    const std::weak_ptr<bool> alive = alive_;
    ++waiting_;
    const bool readable = socket_->waitForReadyRead(timeoutMs);
    if (!alive.expired())
        --waiting_;
    return readable;
}

int TcpClient::ConnectToTCPServerEx(unsigned port, const char *server, TcpNotification notification,
                                    unsigned timeoutMs)
{
    DisconnectFromTCPServer();
    if (!server || port > 0xFFFF)
        return kTCP_UnableToEstablishConnection;
    auto *socket = new QTcpSocket;
    // Unbuffered: a write goes to the kernel at once instead of being queued for the
    // event loop, and a read takes straight from the kernel.
    socket->connectToHost(QString::fromUtf8(server), quint16(port), QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!socket->waitForConnected(int(timeoutMs))) {
        delete socket;
        return kTCP_UnableToEstablishConnection;
    }
    // Every frame goes out in one write; do not let it wait for more.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_ = socket;
    notification_ = std::move(notification);
    disconnectReported_ = false;
    watch();
    return kTCP_NoError;
}

// Straight into the caller's buffer: no asking first how much is there.
int TcpClient::readNow(void *buffer, size_t size)
{
    if (!connected())
        return kTCP_ReadFailed;
    const qint64 n = socket_->read(static_cast<char *>(buffer), qint64(size));
    return n < 0 ? kTCP_ReadFailed : int(n);
}

int TcpClient::ClientTCPRead(void *buffer, size_t size, unsigned timeoutMs)
{
    if (!socket_)
        return kTCP_InvalidConnection;
    const std::weak_ptr<bool> alive = alive_;
    int n = readNow(buffer, size);
    if (n == 0 && size > 0 && timeoutMs > 0 && connected()) {
        reading_ = true;
        waitForReadable(int(timeoutMs));
        if (alive.expired())
            return kTCP_InvalidConnection;
        reading_ = false;
        if (!socket_)
            return kTCP_InvalidConnection;
        n = readNow(buffer, size);
    }
    tellIfPeerClosed();
    return n;
}

int TcpClient::ClientTCPWrite(const void *buffer, size_t size, unsigned timeoutMs)
{
    if (!socket_)
        return kTCP_InvalidConnection;
    const std::weak_ptr<bool> alive = alive_;
    int result = kTCP_WriteFailed;
    const qint64 n = connected() ? socket_->write(static_cast<const char *>(buffer), qint64(size)) : -1;
    if (n > 0) {
        // Handed to the kernel at once; only what it did not take is waited for. The
        // wait may deliver arriving bytes or the peer closing through the routine.
        if (socket_->bytesToWrite() > 0) {
            ++waiting_;
            socket_->waitForBytesWritten(int(timeoutMs));
            if (alive.expired())
                return kTCP_WriteFailed;
            --waiting_;
        }
        if (connected() && socket_->bytesToWrite() == 0)
            result = int(n);
    }
    tellIfPeerClosed();
    return result;
}

int TcpClient::DisconnectFromTCPServer()
{
    if (!socket_)
        return kTCP_InvalidConnection;
    QTcpSocket *socket = std::exchange(socket_, nullptr);
    // Our own close is no news for the notification routine.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    // Inside a notification or one of its signals the socket may be the one
    // signalling; a thread without an event loop would never delete it later.
    if (notifying_ > 0 || signalling_ > 0)
        socket->deleteLater();
    else
        delete socket;
    return kTCP_NoError;
}

int TcpClient::ProcessTCPEvents()
{
    if (processing_ || notifying_ > 0)
        return kTCP_NoError;
    const std::weak_ptr<bool> alive = alive_;
    processing_ = true;
    const long announced = announced_;
    // Arriving bytes are announced synchronously inside the wait (readyRead).
    const bool waits = connected();
    const bool readable = waits && waitForReadable(kProcessWaitMs);
    if (alive.expired())
        return kTCP_NoError;
    if (!waits)
        QThread::msleep(kProcessWaitMs);
    processing_ = false;
    tellIfPeerClosed();
    if (alive.expired())
        return kTCP_NoError;
    // Bytes the routine could not take (its buffer was full) are offered again: the
    // socket signals them only once until they are read.
    if (readable && announced == announced_ && connected())
        notify(TCP_DATAREADY);
    return kTCP_NoError;
}

int GetAllTCPHostAddresses(char ***addresses, int *count)
{
    const std::vector<QString> list = qEnvironmentVariableIsSet("TRM440_LOCAL_ADDRESSES")
                                          ? configuredAddresses()
                                          : interfaceAddresses();
    // One block: the pointer array (null-terminated) followed by the texts.
    size_t bytes = (list.size() + 1) * sizeof(char *);
    std::vector<QByteArray> texts;
    for (const QString &address : list) {
        texts.push_back(address.toLatin1());
        bytes += size_t(texts.back().size()) + 1;
    }
    auto **array = static_cast<char **>(std::malloc(bytes));
    if (!array)
        return kTCP_NotEnoughMemory;
    char *text = reinterpret_cast<char *>(array + list.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        array[i] = text;
        std::memcpy(text, texts[i].constData(), size_t(texts[i].size()) + 1);
        text += texts[i].size() + 1;
    }
    array[list.size()] = nullptr;
    *addresses = array;
    *count = int(list.size());
    return kTCP_NoError;
}

void TCPFreeMemory(void *memory) { std::free(memory); }
