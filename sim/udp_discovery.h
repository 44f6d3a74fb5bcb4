#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QNetworkDatagram;
class QUdpSocket;

// Answers the discovery datagram "TR440" with the controller's name, sent
// straight back to the asking address and port.
class SimUdpDiscovery : public QObject {
    Q_OBJECT
public:
    explicit SimUdpDiscovery(QObject *parent = nullptr);

    // answers > 1 sends that many datagrams per request, the name followed by 1, 2, ...
    bool open(const QString &address, int port, const QByteArray &name, int answers, QString *error);
    // Datagrams sent to each request before the answers.
    void setJunk(const QList<QByteArray> &junk) { junk_ = junk; }

private:
    void readDatagrams();
    bool isOwn(const QNetworkDatagram &datagram) const;
    QByteArray answer(int index) const;

    QUdpSocket *socket_;
    QByteArray name_;
    QList<QByteArray> junk_;
    int answers_ = 1;
};
