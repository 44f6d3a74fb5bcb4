/*
 * Runs the outside programs of an MQTT test as child processes and tells the test when they can be
 * used. The broker and the simulators are built first and started by start(), which returns true
 * once their port accepts a connection or, for a serial simulator, once its link exists. A
 * Subscriber starts its process as it is built, so the broker has to be listening by then. Its
 * wait methods search the lines kept so far and read more until they succeed or time runs out.
 * Retained messages are read by a separate mosquitto_sub that lives only for that one read.
 */
#include "support/mqtt_parts.h"

#include "support/child_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {
// The limit for one step, in ms, not for a whole start or stop: Broker::start() may wait 10 s for
// the process and another 10 s for its port.
constexpr int kStartMs = 10000;
}

// Port 0 makes the system pick a free port. The probe stops listening when it goes out of scope,
// which lets the child process bind the number returned.
unsigned freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Every attempt needs a socket of its own and may take 200 ms. A refused connection fails at once,
// so the 50 ms pause keeps the loop from spinning. A successful attempt is dropped on return: the
// listener sees a short connection before the test's real ones.
bool waitForListener(unsigned port, int timeoutMs, const QString &host)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(host), quint16(port));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The port is chosen here and not in start(), so port() is valid before the broker runs and stays
// the same when it is stopped and started again.
Broker::Broker(const QString &folder, QStringList extraConfig)
    : folder_(folder), extraConfig_(std::move(extraConfig)), port_(freeLoopbackPort())
{
}

Broker::~Broker() { stop(); }

bool Broker::start()
{
    const QString path = folder_ + "/mosquitto.conf";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QStringList lines = {QStringLiteral("listener %1 127.0.0.1").arg(port_), "log_dest stderr", "user root"};
    lines += extraConfig_;
    const QString extra = extraConfig_.join('\n');
    // The default is added only when the extra lines do not mention the option: with
    // "allow_anonymous false" among them, no second, opposite line is written.
    if (!extra.contains("allow_anonymous"))
        lines << "allow_anonymous true";
    if (!extra.contains("persistence"))
        lines << "persistence false";
    file.write(lines.join('\n').toUtf8() + '\n');
    file.close();
    // The configuration sends the broker's log to stderr; merging the channels lets the one
    // readAll() in stop() fetch it.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("mosquitto", {"-c", path});
    if (!process_.waitForStarted(kStartMs))
        return false;
    return waitForListener(port_, kStartMs);
}

// log() grows only here, once the process has ended, so a test stops the broker before it looks at
// the log. Each further run is appended.
void Broker::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(kStartMs)) {
        process_.kill();
        process_.waitForFinished(kStartMs);
    }
    log_ += QString::fromUtf8(process_.readAll());
}

std::unique_ptr<SimProcess> SimProcess::tcp(const QStringList &extra)
{
    std::unique_ptr<SimProcess> sim(new SimProcess);
    sim->port_ = freeLoopbackPort();
    sim->arguments_ = QStringList{"--tcp-port", QString::number(sim->port_), "--tcp-address", "127.0.0.1",
                                  "--udp-address", "off"} +
                      extra;
    return sim;
}

// Leaves port_ at 0, by which start() knows to wait for the link and not for a TCP port.
std::unique_ptr<SimProcess> SimProcess::serial(const QString &serialLink)
{
    std::unique_ptr<SimProcess> sim(new SimProcess);
    sim->serialLink_ = serialLink;
    sim->arguments_ = {"--no-tcp", "--serial", "--serial-link", serialLink, "--udp-address", "off"};
    return sim;
}

// The address is kept for start(), which must connect to it instead of loopback to see that the
// simulator listens.
std::unique_ptr<SimProcess> SimProcess::network(const QString &address, const QStringList &extra)
{
    std::unique_ptr<SimProcess> sim(new SimProcess);
    sim->address_ = address;
    sim->port_ = 4000;
    sim->arguments_ = QStringList{"--tcp-port", "4000", "--tcp-address", address, "--udp-address", "0.0.0.0"} + extra;
    return sim;
}

SimProcess::~SimProcess() { stop(); }

// The simulator is taken from the folder of the test binary, so both must be built into the same
// place.
bool SimProcess::start()
{
    process_.start(QCoreApplication::applicationDirPath() + "/trm440-sim", arguments_);
    if (!process_.waitForStarted(kStartMs))
        return false;
    if (port_ != 0)
        return waitForListener(port_, kStartMs, address_);
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(serialLink_) && timer.elapsed() < kStartMs)
        QThread::msleep(20);
    return QFile::exists(serialLink_);
}

void SimProcess::freeze(bool frozen)
{
    // processId() is 0 when nothing runs, and kill() with 0 would signal the test's own process
    // group, stopping the test itself.
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), frozen ? SIGSTOP : SIGCONT);
}

void SimProcess::stop()
{
    // A stopped process does not act on SIGTERM until it is continued; without this a frozen
    // simulator would use up the whole wait and then be killed.
    freeze(false);
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(kStartMs)) {
        process_.kill();
        process_.waitForFinished(kStartMs);
    }
}

// The -v option prints the topic before the payload, which readLines() relies on. started() tells
// that the process runs, not that its subscription has reached the broker.
Subscriber::Subscriber(unsigned port, const QStringList &extra)
{
    process_.start("mosquitto_sub", QStringList{"-h", "127.0.0.1", "-p", QString::number(port), "-v", "-t",
                                                "trm440/#"} +
                                        extra);
    started_ = process_.waitForStarted(kStartMs);
}

Subscriber::~Subscriber()
{
    process_.kill();
    process_.waitForFinished(kStartMs);
}

// Waits up to 50 ms for output and keeps what follows the last newline in partial_ until the rest
// arrives. Reading "trm440/a on\ntrm4" adds one line, topic "trm440/a" with payload "on", and
// leaves "trm4". The time stored is that of reading here.
void Subscriber::readLines()
{
    process_.waitForReadyRead(50);
    partial_ += process_.readAllStandardOutput();
    for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
        const std::string line = partial_.left(end).toStdString();
        partial_.remove(0, end + 1);
        // Only the first space separates, so a payload may contain spaces. A line without one
        // becomes a topic with an empty payload.
        const size_t space = line.find(' ');
        lines_.push_back({line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1),
                          std::chrono::system_clock::now()});
    }
}

// Lines already kept are searched before the time is checked, so an earlier arrival is found at
// once and the last read is still searched. To wait for a later match, pass the index returned
// plus one as from.
int Subscriber::waitFor(const std::function<bool(const std::string &, const std::string &)> &match, int timeoutMs,
                        size_t from)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        for (size_t i = from; i < lines_.size(); ++i)
            if (match(lines_[i].topic, lines_[i].payload))
                return int(i);
        if (timer.elapsed() > timeoutMs)
            return -1;
        readLines();
    }
}

int Subscriber::waitFor(const std::string &topic, const std::string &payload, int timeoutMs, size_t from)
{
    return waitFor([&](const std::string &t, const std::string &p) { return t == topic && p == payload; }, timeoutMs,
                   from);
}

// Lines that came before the call count too; pass lines().size() as from to count only new ones.
bool Subscriber::waitForCount(const std::string &topic, size_t n, int timeoutMs, size_t from)
{
    QElapsedTimer timer;
    timer.start();
    while (count(topic, from) < n) {
        if (timer.elapsed() > timeoutMs)
            return false;
        readLines();
    }
    return true;
}

void Subscriber::collect(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        readLines();
}

size_t Subscriber::count(const std::string &topic, size_t from) const
{
    size_t n = 0;
    for (size_t i = from; i < lines_.size(); ++i)
        n += lines_[i].topic == topic;
    return n;
}

namespace {
// A message of the test's own, on a topic nothing else uses, ends a read of what is retained.
const QString kRetainedEnd = QStringLiteral("trm440-test/retained-end");

// The broker sends a subscription's retained messages before any message published
// after it: a message of our own on a topic of the same subscription comes after
// them all, and --retained-only ends the read at it. It is said again until the
// reader has subscribed and heard it, so no window of time decides what is read.
std::vector<std::string> retainedLines(unsigned port, const QStringList &topics)
{
    const QStringList broker{"-h", "127.0.0.1", "-p", QString::number(port)};
    ChildProcess process;
    process.start("mosquitto_sub", broker + QStringList{"-v", "--retained-only", "-t", kRetainedEnd} + topics);
    QElapsedTimer waited;
    waited.start();
    // Each round gives the reader 100 ms to end by itself before the end message is published
    // again.
    while (!process.waitForFinished(100) && waited.elapsed() < kStartMs) {
        ChildProcess end;
        // Sent without the retain flag: it reaches the reader as a live message, which is what
        // ends --retained-only, and leaves nothing on the broker for the next read.
        end.start("mosquitto_pub", broker + QStringList{"-t", kRetainedEnd, "-m", "end"});
        end.waitForFinished(kStartMs);
    }
    // A read that never ended fails the test, but the lines received until then are still
    // returned.
    if (process.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "the end of the retained messages never came";
        process.kill();
        process.waitForFinished(kStartMs);
    }
    std::vector<std::string> lines;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}
}

std::vector<std::string> retainedMessages(unsigned port, const QStringList &extra)
{
    return retainedLines(port, QStringList{"-t", "trm440/#"} + extra);
}

std::vector<std::string> retainedOn(unsigned port, const std::vector<std::string> &topics)
{
    QStringList arguments;
    for (const std::string &topic : topics)
        arguments << "-t" << QString::fromStdString(topic);
    return retainedLines(port, arguments);
}
