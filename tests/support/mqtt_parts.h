#pragma once

#include "support/child_process.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The parts of an MQTT end-to-end test, each a real process on loopback:
// a mosquitto broker, trm440-sim controllers, trm440-mqtt and mosquitto_sub.

// A free TCP port on 127.0.0.1 (bound and released again).
unsigned freeLoopbackPort();
// Waits until something listens on host:port.
bool waitForListener(unsigned port, int timeoutMs, const QString &host = "127.0.0.1");

// The broker, on 127.0.0.1 only, with the extra configuration lines given.
class Broker {
public:
    Broker(const QString &folder, QStringList extraConfig = {});
    ~Broker();
    bool start();
    void stop();
    // Stops the process where it is (SIGSTOP) and lets it go on (SIGCONT): a
    // controller that keeps its connection and answers nothing meanwhile.
    void freeze(bool frozen);
    unsigned port() const { return port_; }
    QString log() const { return log_; }

private:
    QString folder_;
    QStringList extraConfig_;
    unsigned port_;
    ChildProcess process_;
    QString log_;
};

// A trm440-sim process on a TCP port of 127.0.0.1 or on a pseudo-terminal
// reached through the symbolic link serialLink.
class SimProcess {
public:
    static std::unique_ptr<SimProcess> tcp(const QStringList &extra = {});
    static std::unique_ptr<SimProcess> serial(const QString &serialLink);
    // On port 4000 of address, answering the search on every address (start it in
    // the namespace that holds address).
    static std::unique_ptr<SimProcess> network(const QString &address, const QStringList &extra = {});
    ~SimProcess();
    bool start();
    void stop();
    // Stops the process where it is (SIGSTOP) and lets it go on (SIGCONT): a
    // controller that keeps its connection and answers nothing meanwhile.
    void freeze(bool frozen);
    unsigned port() const { return port_; }

private:
    SimProcess() = default;
    QStringList arguments_;
    QString address_ = "127.0.0.1";
    unsigned port_ = 0;
    QString serialLink_;
    ChildProcess process_;
};

// A mosquitto_sub on the broker that keeps every line ("topic payload").
class Subscriber {
public:
    Subscriber(unsigned port, const QStringList &extra = {});
    ~Subscriber();
    bool started() const { return started_; }
    // Waits until a line from index from on matches; its index, or -1.
    int waitFor(const std::function<bool(const std::string &topic, const std::string &payload)> &match,
                int timeoutMs, size_t from = 0);
    // Waits for the exact payload on topic.
    int waitFor(const std::string &topic, const std::string &payload, int timeoutMs, size_t from = 0);
    // Waits until n lines on topic arrived from index from on.
    bool waitForCount(const std::string &topic, size_t n, int timeoutMs, size_t from = 0);
    // Reads what arrived during ms milliseconds.
    void collect(int ms);
    struct Line {
        std::string topic, payload;
        std::chrono::system_clock::time_point received;
    };
    const std::vector<Line> &lines() const { return lines_; }
    size_t count(const std::string &topic, size_t from = 0) const;

private:
    void readLines();
    ChildProcess process_;
    QByteArray partial_;
    std::vector<Line> lines_;
    bool started_ = false;
};

// The messages retained on the broker under trm440/#, as "topic payload" lines.
std::vector<std::string> retainedMessages(unsigned port, const QStringList &extra = {});
// Those retained on the topics given, in their order. A live message on one of them
// ends the asking: give topics where none flows.
std::vector<std::string> retainedOn(unsigned port, const std::vector<std::string> &topics);
