#pragma once

#include "framing.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// The controller's TCP port: one client at a time; a new client replaces the old.
class SimTcpServer : public QObject {
    Q_OBJECT
public:
    // Called for each request frame; connection identifies the client it came from.
    using RequestHandler = std::function<void(quint64 connection, const std::vector<uint8_t> &wire,
                                              const SimFrame &frame, bool crcOk)>;

    SimTcpServer(RequestHandler onRequest, std::function<void()> onConnection, QObject *parent = nullptr);
    ~SimTcpServer() override;

    bool listen(const QString &address, int port, QString *error);
    int port() const;

    // Writes a reply in one write, if that client is still connected; closes the
    // connection once closeAfter replies (0 = never) went over it.
    void send(quint64 connection, const QByteArray &bytes, int closeAfter);
    // Requests that came over the current client's connection so far.
    int requestsReceived() const { return requestsReceived_; }
    void closeClient();
    // Closes the client only if it is still the one of that connection.
    void closeClient(quint64 connection);
    // A restarting controller refuses connections until resume() listens again
    // on the same address and port.
    void stopListening();
    void resume();

private:
    void accept();
    void readClient();

    RequestHandler onRequest_;
    std::function<void()> onConnection_;
    QTcpServer *server_;
    QHostAddress address_;
    quint16 port_ = 0;
    QPointer<QTcpSocket> client_;
    quint64 connection_ = 0;
    int repliesSent_ = 0;
    int requestsReceived_ = 0;
    SimFrameParser parser_;
};
