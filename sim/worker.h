#pragma once

#include "controller.h"
#include "simulator.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class QTimer;
class SimSerialLine;
class SimTcpServer;
class SimUdpDiscovery;

// Lives on the simulator's thread: owns the transports and writes the replies
// the controller decides on, at once or after the configured delay.
class SimWorker : public QObject {
    Q_OBJECT
public:
    SimWorker(const SimOptions &options, SimController &controller);
    ~SimWorker() override;

    bool open(QString *error);
    void close();

    int tcpPort() const;
    QString serialDevice() const;
    void sendSerialText(const QByteArray &text);
    void closeTcpConnection();

    // Hands job to the worker's thread (from any thread). The job travels through
    // a queue under a mutex of ours, so that race detectors see the hand-over.
    void post(std::function<void()> job);
    Q_INVOKABLE void runPosted();

private:
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    struct Pending {
        qint64 dueMs;
        SimTransport transport;
        quint64 connection;   // TCP client the reply belongs to
        QByteArray bytes;
        bool restart;         // the controller restarts once it is written
    };

    void onRequest(SimTransport transport, quint64 connection, const std::vector<uint8_t> &wire,
                   const SimFrame &frame, bool crcOk);
    void schedule(Pending pending);
    void sendDue();
    void write(const Pending &pending);
    void beginRestart();
    void endRestart();
    void traceLineDue();
    void sendTraceLine();

    const SimOptions options_;
    SimController &controller_;
    SimTcpServer *tcp_ = nullptr;
    SimSerialLine *serial_ = nullptr;
    SimUdpDiscovery *udp_ = nullptr;
    QTimer *delayTimer_ = nullptr;
    QTimer *restartTimer_ = nullptr;
    QTimer *traceTimer_ = nullptr;
    bool restarting_ = false;
    bool traceLinePending_ = false;
    QElapsedTimer clock_;
    std::deque<Pending> pending_;   // delayed replies, earliest first
};
