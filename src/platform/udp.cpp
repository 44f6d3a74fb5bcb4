/*
 * Keeps a table of bound QUdpSockets under number handles and turns each Qt outcome into a
 * UdpError code. CreateUDPChannelConfig fills a Channel and moves it into the map only once the
 * socket is bound; UDPWrite and UDPRead look it up through find. DisposeUDPChannel erases the
 * entry, and the socket closes with it.
 */
#include "platform/udp.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {
// Index of the interface that holds address, or 0 when none does.
int interfaceHolding(const QHostAddress &address)
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            if (entry.ip().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
                return iface.index();
    return 0;
}

void storeDottedAddress(const QHostAddress &address, char *text)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    const QByteArray dotted = (isV4 ? QHostAddress(v4) : address).toString().toLatin1();
    const size_t n = std::min<size_t>(size_t(dotted.size()), 15);
    std::memcpy(text, dotted.constData(), n);
    text[n] = '\0';
}
}

UdpChannels::UdpChannels() = default;

// Defined here because the header only declares QUdpSocket, and unique_ptr needs the complete type
// to delete it.
UdpChannels::~UdpChannels() = default;

// The pointer goes into the map's own entry and holds until that channel is disposed; opening
// other channels does not move it.
UdpChannels::Channel *UdpChannels::find(unsigned channel)
{
    auto it = channels_.find(channel);
    return it == channels_.end() ? nullptr : &it->second;
}

int UdpChannels::CreateUDPChannelConfig(unsigned localPort, const char *localAddress, int exclusive,
                                        unsigned *channel)
{
    Channel c;
    if (localAddress && *localAddress) {
        c.localAddress = QHostAddress(QString::fromLatin1(localAddress));
        c.interfaceIndex = interfaceHolding(c.localAddress);
        // Text that is no address parses to a null address, which no interface holds, so it ends
        // here too.
        if (c.interfaceIndex == 0)
            return kUDP_NoSuchLocalAddress;
    }
    c.socket = std::make_unique<QUdpSocket>();
    const auto mode = exclusive ? QAbstractSocket::DontShareAddress
                                : QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    const QHostAddress bound = c.localAddress.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : c.localAddress;
    if (!c.socket->bind(bound, quint16(localPort), mode))
        return kUDP_CannotBind;
    // Reached only after a successful bind, so a failed call uses up no handle and leaves *channel
    // as it was. Disposing does not give a number back for the next channel.
    const unsigned handle = nextChannel_++;
    channels_[handle] = std::move(c);
    *channel = handle;
    return kUDP_NoError;
}

int UdpChannels::UDPWrite(unsigned channel, unsigned destPort, const char *destAddress, const void *buffer,
                          size_t size)
{
    Channel *c = find(channel);
    if (!c)
        return kUDP_InvalidChannel;
    QNetworkDatagram datagram(QByteArray(static_cast<const char *>(buffer), qsizetype(size)),
                              QHostAddress(QString::fromLatin1(destAddress)), quint16(destPort));
    if (!c->localAddress.isNull()) {
        datagram.setSender(c->localAddress);
        datagram.setInterfaceIndex(uint(c->interfaceIndex));
    }
    // An empty datagram succeeds with 0 bytes sent; an error gives -1, which equals no size.
    return c->socket->writeDatagram(datagram) == qint64(size) ? kUDP_NoError : kUDP_WriteFailed;
}

int UdpChannels::UDPRead(unsigned channel, void *buffer, size_t size, unsigned timeoutMs, unsigned *sourcePort,
                         char *sourceAddress)
{
    Channel *c = find(channel);
    if (!c)
        return kUDP_InvalidChannel;
    QUdpSocket &socket = *c->socket;
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(timeoutMs)))
        return kUDP_TimedOut;
    // Readiness alone is no datagram: the queue is asked again, and an empty one counts as a
    // timeout.
    if (!socket.hasPendingDatagrams())
        return kUDP_TimedOut;
    // The limit given here is what keeps the memcpy below inside the caller's buffer.
    const QNetworkDatagram datagram = socket.receiveDatagram(qint64(size));
    if (!datagram.isValid())
        return kUDP_ReadFailed;
    const QByteArray data = datagram.data();
    std::memcpy(buffer, data.constData(), size_t(data.size()));
    if (sourcePort)
        *sourcePort = unsigned(datagram.senderPort());
    if (sourceAddress)
        storeDottedAddress(datagram.senderAddress(), sourceAddress);
    return int(data.size());
}

int UdpChannels::DisposeUDPChannel(unsigned channel)
{
    return channels_.erase(channel) ? kUDP_NoError : kUDP_InvalidChannel;
}
