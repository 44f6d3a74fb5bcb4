/*
 * Runs a TCP client connection whose owner hears of incoming bytes and of the peer's close through
 * a notification routine, and lists the PC's own IPv4 addresses. Bytes reach the held buffer from
 * the event loop's notifier or from ProcessTCPEvents, are announced, and are then fetched by
 * ClientTCPRead, which goes to the socket itself when nothing is held. A close or failure is only
 * recorded where it is met; tellIfPeerClosed announces a close later, outside waits and running
 * notifications. Because the routine may destroy the client, code that goes on after a
 * notification first checks alive_.
 */
#include "platform/tcp.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {
// Each ProcessTCPEvents call waits about this long, so a receiver can poll it in a
// loop without burning a core.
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

void TcpClient::moveToThread(QThread *thread)
{
    if (notifier_)
        notifier_->moveToThread(thread);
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
    // A count and not a flag, raised while the routine runs: it turns nested ProcessTCPEvents
    // calls into no-ops and holds back a second notification. If the client is gone afterwards,
    // even lowering the count would touch freed memory.
    ++notifying_;
    notification_(event);
    if (alive.expired())
        return;
    --notifying_;
    // A conversation the peer ended is over once its routine has heard of it.
    if (event == TCP_DISCONNECT)
        DisconnectFromTCPServer();
}

void TcpClient::tellIfPeerClosed()
{
    // Only a close by the peer is announced. Another failure sets broken_, which the owner learns
    // from the result of its reads and writes.
    if (peerClosed_ && socket_.isOpen() && notifying_ == 0 && !processing_)
        notify(TCP_DISCONNECT);
}

int TcpClient::took(long result, int readError)
{
    if (result >= 0)
        return int(result);
    if (result == StreamSocket::kClosedByPeer)
        peerClosed_ = true;
    else
        broken_ = true;
    return readError;
}

void TcpClient::takeIn(unsigned waitMs)
{
    // Starts again at the front and overwrites the buffer, so callers make sure that all held
    // bytes have been taken.
    heldStart_ = heldEnd_ = 0;
    const int n = took(socket_.receive(held_.data(), held_.size(), waitMs), 0);
    heldEnd_ = size_t(std::max(n, 0));
}

void TcpClient::watchWhileEmpty()
{
    // Unread bytes and the end of the stream both keep a socket readable, so an enabled notifier
    // would fire again and again while the owner cannot or need not read. watching_ spares the
    // call when nothing changes.
    const bool watch = heldStart_ == heldEnd_ && connected();
    if (notifier_ && watch != watching_) {
        notifier_->setEnabled(watch);
        watching_ = watch;
    }
}

// Bytes or the end of the stream while the event loop runs: taken in without
// waiting, then announced as a wait would.
void TcpClient::readable()
{
    if (notifying_ > 0 || processing_)
        return;
    const std::weak_ptr<bool> alive = alive_;
    ++signalling_;
    if (heldStart_ == heldEnd_)
        takeIn(0);
    if (heldStart_ < heldEnd_)
        notify(TCP_DATAREADY);
    if (alive.expired())
        return;
    tellIfPeerClosed();
    if (alive.expired())
        return;
    --signalling_;
    watchWhileEmpty();
}

void TcpClient::releaseNotifier()
{
    // The member is cleared first, so watchWhileEmpty finds no notifier once the release has
    // begun.
    QSocketNotifier *notifier = std::exchange(notifier_, nullptr);
    if (!notifier)
        return;
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    notifier->setEnabled(false);
    // Inside a notification or the notice itself, the notifier may be the one
    // signalling; a thread without an event loop would never delete it later.
    if (notifying_ > 0 || signalling_ > 0)
        notifier->deleteLater();
    else
        delete notifier;
}

int TcpClient::ConnectToTCPServerEx(unsigned port, const char *server, TcpNotification notification,
                                    unsigned timeoutMs)
{
    DisconnectFromTCPServer();
    if (!server || port > 0xFFFF || !socket_.open(server, port, timeoutMs))
        return kTCP_UnableToEstablishConnection;
    notification_ = std::move(notification);
    disconnectReported_ = false;
    notifier_ = new QSocketNotifier(socket_.handle(), QSocketNotifier::Read);
    watching_ = true;
    // The notifier is also the context object, so the call runs on the notifier's thread, which
    // moveToThread changes, and the link ends when the notifier is deleted.
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { readable(); });
    return kTCP_NoError;
}

int TcpClient::ClientTCPRead(void *buffer, size_t size, unsigned timeoutMs)
{
    if (!socket_.isOpen())
        return kTCP_InvalidConnection;
    int n = 0;
    if (heldStart_ < heldEnd_) {
        // With 100 bytes held and size 60, one read returns 60 and the next 40, neither touching
        // the socket. This branch comes before the connected() test so that bytes held when the
        // peer closed can still be read.
        n = int(std::min(size, heldEnd_ - heldStart_));
        std::memcpy(buffer, held_.data() + heldStart_, size_t(n));
        heldStart_ += size_t(n);
    } else if (!connected()) {
        n = kTCP_ReadFailed;
    } else {
        n = took(socket_.receive(buffer, std::min<size_t>(size, INT_MAX), timeoutMs), kTCP_ReadFailed);
    }
    const std::weak_ptr<bool> alive = alive_;
    // This may run the routine and destroy the client, which is why the result is already in a
    // local variable.
    tellIfPeerClosed();
    if (!alive.expired())
        watchWhileEmpty();
    return n;
}

int TcpClient::ClientTCPWrite(const void *buffer, size_t size, unsigned timeoutMs)
{
    if (!socket_.isOpen())
        return kTCP_InvalidConnection;
    int result = kTCP_WriteFailed;
    if (connected()) {
        // A send that found no room gives 0, which leaves result at kTCP_WriteFailed.
        const int n = took(socket_.send(buffer, std::min<size_t>(size, INT_MAX), timeoutMs), kTCP_WriteFailed);
        if (n > 0) {
            result = n;
            awaitingReply_ = true;
        }
    }
    tellIfPeerClosed();
    return result;
}

int TcpClient::DisconnectFromTCPServer()
{
    if (!socket_.isOpen())
        return kTCP_InvalidConnection;
    // Our own close is no news for the notification routine.
    releaseNotifier();
    // The notifier is released before this, so it never watches a closed descriptor, whose number
    // the system may hand out again.
    socket_.close();
    heldStart_ = heldEnd_ = 0;
    peerClosed_ = broken_ = awaitingReply_ = false;
    return kTCP_NoError;
}

int TcpClient::ProcessTCPEvents()
{
    if (processing_ || notifying_ > 0)
        return kTCP_NoError;
    const std::weak_ptr<bool> alive = alive_;
    processing_ = true;
    // Without a connection the sleep keeps a polling caller from spinning. When bytes are still
    // held, no branch waits and they are announced again at once.
    if (!connected())
        QThread::msleep(kProcessWaitMs);
    else if (heldStart_ == heldEnd_ && awaitingReply_)
        takeIn(kProcessWaitMs);
    else if (heldStart_ == heldEnd_ && socket_.readableWithin(kProcessWaitMs))
        takeIn(0);
    if (heldStart_ < heldEnd_)
        awaitingReply_ = false;
    // Must be cleared before tellIfPeerClosed below, which stays silent while it is set.
    processing_ = false;
    if (heldStart_ < heldEnd_)
        notify(TCP_DATAREADY);
    if (alive.expired())
        return kTCP_NoError;
    tellIfPeerClosed();
    if (!alive.expired())
        watchWhileEmpty();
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
