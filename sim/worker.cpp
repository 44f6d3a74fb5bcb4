/*
 * Connects the transports to the controller: opens TCP, serial line and UDP as the options ask,
 * passes request frames to the controller and sends its answers back the way they came. An answer
 * with a delay waits in pending_, sorted by due time, behind a single timer; one without goes out
 * at once. A restart empties that queue and shuts off TCP and the serial line until its timer ends
 * it. Only the list of posted jobs has a lock; the rest belongs to the worker's thread, which
 * other threads reach through post().
 */
#include "worker.h"

#include "serial_line.h"
#include "tcp_server.h"
#include "udp_discovery.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kTraceRetryMs = 20;   // wait for the line to fall quiet
constexpr int kRestartDropMs = 100; // a restarting controller's connection dies this long after its reply

QByteArray toBytes(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

SimWorker::SimWorker(const SimOptions &options, SimController &controller)
    : options_(options), controller_(controller)
{
}

SimWorker::~SimWorker() = default;

bool SimWorker::open(QString *error)
{
    // Due times are read from this clock, so it must run before the first request can arrive.
    clock_.start();
    // Timers and sockets live on the thread that creates them, so open() has to run on the
    // worker's thread, like close().
    delayTimer_ = new QTimer(this);
    delayTimer_->setSingleShot(true);
    delayTimer_->setTimerType(Qt::PreciseTimer);
    connect(delayTimer_, &QTimer::timeout, this, &SimWorker::sendDue);
    restartTimer_ = new QTimer(this);
    restartTimer_->setSingleShot(true);
    restartTimer_->setTimerType(Qt::PreciseTimer);
    connect(restartTimer_, &QTimer::timeout, this, &SimWorker::endRestart);
    if (options_.tcpPort >= 0) {
        tcp_ = new SimTcpServer(
            [this](quint64 connection, const std::vector<uint8_t> &wire, const SimFrame &frame, bool crcOk) {
                onRequest(SimTransport::Tcp, connection, wire, frame, crcOk);
            },
            [this] { controller_.countTcpConnection(); }, this);
        // On failure here or below, whatever was opened before stays open until close().
        if (!tcp_->listen(QString::fromStdString(options_.tcpAddress), options_.tcpPort, error))
            return false;
    }
    if (options_.serial) {
        serial_ = new SimSerialLine(
            [this](const std::vector<uint8_t> &wire, const SimFrame &frame, bool crcOk) {
                onRequest(SimTransport::Serial, 0, wire, frame, crcOk);
            },
            this);
        if (!serial_->open(QString::fromStdString(options_.serialLink), options_.serialBaud, error))
            return false;
    }
    if (!options_.udpAddress.empty()) {
        udp_ = new SimUdpDiscovery(this);
        if (!udp_->open(QString::fromStdString(options_.udpAddress), options_.udpPort,
                        QByteArray::fromStdString(options_.udpName), options_.udpAnswers, error))
            return false;
        QList<QByteArray> junk;
        for (const std::string &datagram : options_.udpJunk)
            junk.append(QByteArray::fromStdString(datagram));
        udp_->setJunk(junk);
    }
    if (serial_ && options_.traceLineInterval > 0) {
        traceTimer_ = new QTimer(this);
        traceTimer_->setInterval(int(options_.traceLineInterval * 1000));
        connect(traceTimer_, &QTimer::timeout, this, &SimWorker::traceLineDue);
        traceTimer_->start();
    }
    return true;
}

// Runs on the worker's thread, so everything is torn down where it lives.
void SimWorker::close()
{
    pending_.clear();
    restarting_ = false;
    traceLinePending_ = false;
    delete traceTimer_;
    delete restartTimer_;
    delete delayTimer_;
    delete udp_;
    delete serial_;
    delete tcp_;
    // Cleared so that a second close() deletes nothing and the accessors report no port and no
    // device.
    delayTimer_ = nullptr;
    restartTimer_ = nullptr;
    traceTimer_ = nullptr;
    udp_ = nullptr;
    serial_ = nullptr;
    tcp_ = nullptr;
}

int SimWorker::tcpPort() const
{
    return tcp_ ? tcp_->port() : -1;
}

QString SimWorker::serialDevice() const
{
    return serial_ ? serial_->devicePath() : QString();
}

void SimWorker::sendSerialText(const QByteArray &text)
{
    if (serial_)
        serial_->send(text);
}

void SimWorker::closeTcpConnection()
{
    if (tcp_)
        tcp_->closeClient();
}

void SimWorker::onRequest(SimTransport transport, quint64 connection, const std::vector<uint8_t> &wire,
                          const SimFrame &frame, bool crcOk)
{
    if (restarting_)
        return;
    // The controller gets the request before the closeTcpAt check, so a request that is left
    // unanswered has still been passed to it.
    const auto outgoing = controller_.onRequest(transport, wire, frame, crcOk);
    const int closeAt = controller_.faults().closeTcpAt;
    // With closeTcpAt 3 the third request on a connection closes it; the count starts again with
    // the next client.
    if (transport == SimTransport::Tcp && tcp_ && closeAt > 0 && tcp_->requestsReceived() == closeAt) {
        tcp_->closeClient(connection);
        return;
    }
    if (!outgoing)
        return;
    // Delay is in seconds, the clock in milliseconds: 0.25 at clock 1000 is due at 1250.
    Pending pending{clock_.elapsed() + qint64(outgoing->delay * 1000), transport, connection, toBytes(outgoing->wire),
                    outgoing->restart};
    if (outgoing->delay > 0)
        schedule(std::move(pending));
    else
        write(pending);
}

void SimWorker::schedule(Pending pending)
{
    // upper_bound places a reply behind those due at the same time, so equal delays keep the order
    // of the requests: 300 goes after both in 200, 300.
    const auto later = std::upper_bound(pending_.begin(), pending_.end(), pending.dueMs,
                                        [](qint64 due, const Pending &other) { return due < other.dueMs; });
    pending_.insert(later, std::move(pending));
    // The new entry may be the earliest, so the timer is set again for the front; a due time
    // already past gives 0, not a negative interval.
    delayTimer_->start(int(std::max<qint64>(0, pending_.front().dueMs - clock_.elapsed())));
}

void SimWorker::sendDue()
{
    while (!pending_.empty() && pending_.front().dueMs <= clock_.elapsed()) {
        // Taken out of the queue before writing, because write() may begin a restart, which clears
        // pending_ and would destroy an entry still in it.
        const Pending due = std::move(pending_.front());
        pending_.pop_front();
        write(due);
    }
    if (!pending_.empty())
        delayTimer_->start(int(std::max<qint64>(0, pending_.front().dueMs - clock_.elapsed())));
}

// The reply of a restart goes out after the port stopped listening, so that no
// client can connect between the reply and the restart. Its connection dies a
// moment later, as the controller resets, which leaves the program time to
// close it first.
void SimWorker::write(const Pending &pending)
{
    // This stops listening and clears the queue but leaves the current client connected, so the
    // reply below can still reach it.
    if (pending.restart)
        beginRestart();
    if (pending.transport == SimTransport::Serial) {
        if (serial_)
            serial_->send(pending.bytes);
    } else if (tcp_) {
        tcp_->send(pending.connection, pending.bytes, controller_.faults().closeTcpAfter);
    }
    if (pending.restart && tcp_) {
        const quint64 connection = pending.connection;
        // The connection number keeps a client accepted since then from being closed. With tcp_ as
        // context object the call is dropped if close() deletes the server first.
        QTimer::singleShot(kRestartDropMs, tcp_, [tcp = tcp_, connection] { tcp->closeClient(connection); });
    }
}

// The controller is away while it restarts: the TCP connection drops and the
// port refuses, the serial line hears nothing, replies still due are lost.
void SimWorker::beginRestart()
{
    restarting_ = true;
    pending_.clear();
    if (tcp_)
        tcp_->stopListening();
    if (serial_)
        serial_->setDeaf(true);
    restartTimer_->start(int(options_.restartSeconds * 1000));
}

void SimWorker::endRestart()
{
    restarting_ = false;
    if (tcp_)
        tcp_->resume();
    if (serial_)
        serial_->setDeaf(false);
}

void SimWorker::traceLineDue()
{
    traceLinePending_ = true;
    sendTraceLine();
}

// Only between exchanges, never into a request or a reply on its way.
void SimWorker::sendTraceLine()
{
    if (!traceLinePending_ || !serial_)
        return;
    // The flag stays set while the line is put off, so the attempt repeats every 20 ms until
    // nothing is in progress.
    if (restarting_ || !pending_.empty() || !serial_->idle()) {
        QTimer::singleShot(kTraceRetryMs, this, &SimWorker::sendTraceLine);
        return;
    }
    // The flag holds no count: ticks that came while the line was busy yield one line together,
    // and leftover retries find it cleared.
    traceLinePending_ = false;
    serial_->send(QByteArray::fromStdString(controller_.traceLine()));   // empty from the boot loader
}

void SimWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(job));
    }
    // Queued even when called on the worker's own thread, so a job never runs inside post(). The
    // method is looked up by name at run time, so a renamed runPosted() would still compile but no
    // longer be called.
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void SimWorker::runPosted()
{
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard lock(postedMutex_);
        // Jobs are taken under the lock but run without it, so a job may itself call post(); what
        // it adds waits for a later call. After two quick posts the first call may run both jobs
        // in order and the second find none.
        jobs.swap(posted_);
    }
    for (const std::function<void()> &job : jobs)
        job();
}
