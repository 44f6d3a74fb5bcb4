/*
 * Serves one TCP client at a time and turns its byte stream into request frames. Bytes read from
 * the socket go through the parser, which hands a frame to the request handler with the number of
 * the current connection; the reply comes back through send() with that number. The number grows
 * with each accepted client, so a late reply or close meant for an earlier client does nothing.
 * resume() relies on the address and port that a successful listen() stored.
 */
#include "tcp_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kRelistenRetryMs = 100;
}

SimTcpServer::SimTcpServer(RequestHandler onRequest, std::function<void()> onConnection, QObject *parent)
    : QObject(parent),
      onRequest_(std::move(onRequest)),
      onConnection_(std::move(onConnection)),
      server_(new QTcpServer(this)),
      parser_([this](const std::vector<uint8_t> &wire, const SimFrame &frame, bool crcOk) {
          // Counted before the handler runs, so the handler already sees this request included: 1
          // for the first on a connection.
          ++requestsReceived_;
          onRequest_(connection_, wire, frame, crcOk);
      })
{
    connect(server_, &QTcpServer::newConnection, this, &SimTcpServer::accept);
}

SimTcpServer::~SimTcpServer() = default;

bool SimTcpServer::listen(const QString &address, int port, QString *error)
{
    const QHostAddress host(address);
    if (host.isNull()) {
        *error = QStringLiteral("invalid TCP address %1").arg(address);
        return false;
    }
    if (!server_->listen(host, quint16(port))) {
        *error = QStringLiteral("cannot listen on %1:%2: %3").arg(address).arg(port).arg(server_->errorString());
        return false;
    }
    address_ = host;
    // Asked for port 0 the system picks one; keeping the real number lets resume() come back on
    // the same port.
    port_ = server_->serverPort();
    return true;
}

void SimTcpServer::stopListening()
{
    server_->close();
}

// The port may still be held for a moment; try again until it is free.
void SimTcpServer::resume()
{
    if (server_->isListening() || server_->listen(address_, port_))
        return;
    QTimer::singleShot(kRelistenRetryMs, this, &SimTcpServer::resume);
}

int SimTcpServer::port() const
{
    return port_;
}

void SimTcpServer::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        closeClient();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        client_ = socket;
        ++connection_;
        repliesSent_ = 0;
        requestsReceived_ = 0;
        // The parser outlives its clients, so an unfinished frame of the last one must not run
        // into this one's first bytes.
        parser_.reset();
        connect(socket, &QTcpSocket::readyRead, this, &SimTcpServer::readClient);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        onConnection_();
    }
}

void SimTcpServer::readClient()
{
    if (!client_)
        return;
    const QByteArray bytes = client_->readAll();
    parser_.feed(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

void SimTcpServer::send(quint64 connection, const QByteArray &bytes, int closeAfter)
{
    if (!client_ || connection != connection_)
        return;
    client_->write(bytes);
    client_->flush();
    ++repliesSent_;
    if (closeAfter > 0 && repliesSent_ >= closeAfter)
        closeClient();
}

void SimTcpServer::closeClient(quint64 connection)
{
    if (connection == connection_)
        closeClient();
}

// Pending replies go out before the connection closes.
void SimTcpServer::closeClient()
{
    if (!client_)
        return;
    QTcpSocket *socket = client_;
    client_ = nullptr;
    // Cuts only the signals to this object; the socket's own link from disconnected to deleteLater
    // stays and frees it once the pending bytes are out.
    socket->disconnect(this);
    socket->disconnectFromHost();
    // A socket that was already unconnected emits no further disconnected signal, so it is deleted
    // here; a second deleteLater does no harm.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
