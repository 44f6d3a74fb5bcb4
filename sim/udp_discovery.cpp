/*
 * Answers discovery requests over UDP. open() binds the socket and stores the name and the number
 * of answers; after that the event loop calls readDatagrams(), which skips what is no exact
 * request or may be its own, then sends the junk and the answers to the sender.
 */
#include "udp_discovery.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>

namespace {
const QByteArray kDiscoveryRequest = QByteArrayLiteral("TR440");
}

SimUdpDiscovery::SimUdpDiscovery(QObject *parent) : QObject(parent), socket_(new QUdpSocket(this))
{
    connect(socket_, &QUdpSocket::readyRead, this, &SimUdpDiscovery::readDatagrams);
}

bool SimUdpDiscovery::open(const QString &address, int port, const QByteArray &name, int answers, QString *error)
{
    const QHostAddress host(address);
    if (host.isNull()) {
        *error = QStringLiteral("invalid UDP address %1").arg(address);
        return false;
    }
    if (!socket_->bind(host, quint16(port), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("cannot bind UDP %1:%2: %3").arg(address).arg(port).arg(socket_->errorString());
        return false;
    }
    name_ = name;
    // Zero or a negative count still gives one answer.
    answers_ = std::max(answers, 1);
    return true;
}

void SimUdpDiscovery::readDatagrams()
{
    // Emptied in one go, since readyRead does not come again for datagrams left unread.
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram request = socket_->receiveDatagram();
        if (isOwn(request) || request.data() != kDiscoveryRequest)
            continue;
        for (const QByteArray &junk : junk_)
            socket_->writeDatagram(junk, request.senderAddress(), quint16(request.senderPort()));
        for (int i = 1; i <= answers_; ++i)
            socket_->writeDatagram(answer(i), request.senderAddress(), quint16(request.senderPort()));
    }
}

// Bound to any address, a datagram from our port on one of this host's
// addresses may be one of our own answers.
bool SimUdpDiscovery::isOwn(const QNetworkDatagram &datagram) const
{
    if (datagram.senderPort() != socket_->localPort())
        return false;
    const QHostAddress sender = datagram.senderAddress();
    const QHostAddress local = socket_->localAddress();
    // Bound to one specific address, only that address can be the sender of our own datagrams, so
    // the interfaces need no look.
    if (local != QHostAddress::AnyIPv4 && local != QHostAddress::Any && local != QHostAddress::AnyIPv6)
        return sender.isEqual(local);
    const auto addresses = QNetworkInterface::allAddresses();
    // isEqual also matches an IPv4 address with its IPv4-mapped IPv6 form, which == would not.
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const QHostAddress &own) { return sender.isEqual(own); });
}

QByteArray SimUdpDiscovery::answer(int index) const
{
    // With the name TR441 and 2 answers this gives TR4411 and TR4412; a single answer is the bare
    // name.
    return answers_ == 1 ? name_ : name_ + QByteArray::number(index);
}
