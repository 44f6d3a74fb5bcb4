#include "platform/tcp.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {
// Each ProcessTCPEvents call waits at most this long in total, so a receiver can
// poll it in a loop without burning a core.
constexpr int kProcessWaitMs = 1;

struct Connection {
    QPointer<QTcpSocket> socket;
    tcpFuncPtr callback = nullptr;
    void *callbackData = nullptr;
    bool disconnectReported = false;
    bool reading = false;  // ClientTCPRead is waiting: its bytes are not announced
};

struct TcpState {
    unsigned nextHandle = 1;
    std::map<unsigned, Connection> connections;
    bool processing = false;
    int notifying = 0;  // notification routines running (they may disconnect their own socket)
};
// Connections belong to the thread that made them: links working side by side in
// their own threads never share one.
thread_local TcpState tcp;

Connection *find(unsigned handle)
{
    auto it = tcp.connections.find(handle);
    return it == tcp.connections.end() ? nullptr : &it->second;
}

void notify(unsigned handle, int event)
{
    Connection *c = find(handle);
    if (!c || !c->callback)
        return;
    if (event == TCP_DISCONNECT) {
        if (c->disconnectReported)
            return;
        c->disconnectReported = true;
    }
    // The routine may disconnect this handle, so nothing of c is used afterwards.
    ++tcp.notifying;
    c->callback(handle, event, 0, c->callbackData);
    --tcp.notifying;
    // A conversation the peer ended is over once its routine has heard of it.
    if (event == TCP_DISCONNECT)
        DisconnectFromTCPServer(handle);
}

void watch(unsigned handle, QTcpSocket *socket)
{
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [handle] {
        Connection *c = find(handle);
        if (c && !c->reading)
            notify(handle, TCP_DATAREADY);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket,
                     [handle] { notify(handle, TCP_DISCONNECT); });
}

bool connected(const Connection &c)
{
    return c.socket && c.socket->state() == QAbstractSocket::ConnectedState;
}

// Lets one connection deliver what the network has for it: arriving bytes
// (readyRead runs synchronously inside the wait) and the peer closing.
void pump(unsigned handle, int waitMs)
{
    Connection *c = find(handle);
    if (!c || !c->socket)
        return;
    if (connected(*c))
        c->socket->waitForReadyRead(waitMs);
    c = find(handle);
    if (!c || !c->socket)
        return;
    if (!connected(*c)) {
        notify(handle, TCP_DISCONNECT);
        return;
    }
    // Bytes the routine could not take (its buffer was full) are offered again.
    if (c->socket->bytesAvailable() > 0)
        notify(handle, TCP_DATAREADY);
}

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

int ConnectToTCPServerEx(unsigned *handle, unsigned port, const char *server, tcpFuncPtr callback,
                         void *callbackData, unsigned timeoutMs, int)
{
    if (!handle || !server || port > 0xFFFF)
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
    const unsigned h = tcp.nextHandle++;
    tcp.connections[h] = Connection{socket, callback, callbackData};
    watch(h, socket);
    *handle = h;
    return kTCP_NoError;
}

int ClientTCPRead(unsigned handle, void *buffer, size_t size, unsigned timeoutMs)
{
    Connection *c = find(handle);
    if (!c || !c->socket)
        return kTCP_InvalidConnection;
    if (c->socket->bytesAvailable() == 0 && connected(*c)) {
        c->reading = true;
        c->socket->waitForReadyRead(int(timeoutMs));
        c = find(handle);
        if (!c || !c->socket)
            return kTCP_InvalidConnection;
        c->reading = false;
    }
    if (c->socket->bytesAvailable() == 0 && !connected(*c))
        return kTCP_ReadFailed;
    const qint64 n = c->socket->read(static_cast<char *>(buffer), qint64(size));
    return n < 0 ? kTCP_ReadFailed : int(n);
}

int ClientTCPWrite(unsigned handle, const void *buffer, size_t size, unsigned timeoutMs)
{
    Connection *c = find(handle);
    if (!c || !c->socket)
        return kTCP_InvalidConnection;
    QPointer<QTcpSocket> socket = c->socket;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return kTCP_WriteFailed;
    const qint64 n = socket->write(static_cast<const char *>(buffer), qint64(size));
    if (n <= 0)
        return kTCP_WriteFailed;
    // What the kernel did not take at once is waited for; the wait may deliver
    // arriving bytes or the peer closing through the routine.
    if (socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(int(timeoutMs));
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return kTCP_WriteFailed;
    return int(n);
}

int DisconnectFromTCPServer(unsigned handle)
{
    auto it = tcp.connections.find(handle);
    if (it == tcp.connections.end())
        return kTCP_InvalidConnection;
    QPointer<QTcpSocket> socket = it->second.socket;
    tcp.connections.erase(it);
    if (socket) {
        // Our own close is no news for the notification routine.
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        // Inside a notification the socket may be the one signalling; a thread
        // without an event loop would never delete it later.
        if (tcp.notifying > 0)
            socket->deleteLater();
        else
            delete socket.data();
    }
    return kTCP_NoError;
}

int ProcessTCPEvents()
{
    if (tcp.processing)
        return kTCP_NoError;
    tcp.processing = true;
    std::vector<unsigned> handles;
    for (const auto &[handle, c] : tcp.connections)
        if (!c.disconnectReported)
            handles.push_back(handle);
    for (size_t i = 0; i < handles.size(); ++i)
        pump(handles[i], i == 0 ? kProcessWaitMs : 0);
    if (handles.empty())
        QThread::msleep(kProcessWaitMs);
    tcp.processing = false;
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

void resetTcpConnections()
{
    while (!tcp.connections.empty())
        DisconnectFromTCPServer(tcp.connections.begin()->first);
}
