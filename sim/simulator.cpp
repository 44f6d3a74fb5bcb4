/*
 * Owns the controller and runs a worker for its connections on a separate thread. start() loads
 * the controller, then creates the worker and opens it on that thread; stop() closes it there,
 * ends the thread and deletes it. Calls that need the connections are handed to the thread and
 * waited for, while the rest go directly to the controller. Error text, port and device path are
 * copied out under a mutex, so reading them does not involve the worker.
 */
#include "simulator.h"

#include "controller.h"
#include "worker.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

struct Simulator::Impl {
    // The controller gets the stored options, not the moved-from parameter, so options must stay
    // declared before it.
    explicit Impl(SimOptions options) : options(std::move(options)), controller(this->options) {}

    // Runs fn on the simulator's thread and waits for it. The hand-over is a
    // mutex and a condition variable, so that race detectors see it.
    template <typename Fn>
    void onWorker(Fn fn)
    {
        if (!worker)
            return;
        // Posting from the simulator's own thread and then waiting would block the very loop that
        // has to run fn.
        if (QThread::currentThread() == &thread) {
            fn();
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false;
        // Capturing locals by reference works because this call does not return before fn has run.
        worker->post([&] {
            fn();
            std::lock_guard lock(doneMutex);
            done = true;
            // Signalled under the lock: otherwise the waiter could see done, return and destroy
            // doneSignal while it is still in use here.
            doneSignal.notify_one();
        });
        std::unique_lock lock(doneMutex);
        doneSignal.wait(lock, [&] { return done; });
    }

    const SimOptions options;
    SimController controller;
    QThread thread;
    SimWorker *worker = nullptr;   // lives on thread while running
    mutable std::mutex mutex;       // guards the values below
    std::string error;
    int tcpPort = -1;
    std::string serialDevice;
};

Simulator::Simulator(SimOptions options) : impl_(std::make_unique<Impl>(std::move(options)))
{
    impl_->thread.setObjectName(QStringLiteral("trm440-sim"));
}

Simulator::~Simulator()
{
    stop();
}

bool Simulator::start()
{
    if (impl_->worker)
        return true;
    if (std::string error; !impl_->controller.load(error)) {
        std::lock_guard lock(impl_->mutex);
        impl_->error = error;
        return false;
    }
    impl_->worker = new SimWorker(impl_->options, impl_->controller);
    impl_->worker->moveToThread(&impl_->thread);
    impl_->thread.start();
    bool opened = false;
    QString error;
    impl_->onWorker([&] {
        // Opened before the mutex is taken, so the getters are not held up meanwhile; the port and
        // device are read only afterwards.
        opened = impl_->worker->open(&error);
        std::lock_guard lock(impl_->mutex);
        impl_->error = error.toStdString();
        impl_->tcpPort = impl_->worker->tcpPort();
        impl_->serialDevice = impl_->worker->serialDevice().toStdString();
    });
    // stop() leaves the error text alone, so error() still tells why opening failed.
    if (!opened)
        stop();
    return opened;
}

void Simulator::stop()
{
    if (!impl_->worker)
        return;
    // Must come before quit(): once the loop has ended, a posted function would not run and the
    // wait would not finish. The worker is deleted only after the thread is done with it.
    impl_->onWorker([this] { impl_->worker->close(); });
    impl_->thread.quit();
    impl_->thread.wait();
    delete impl_->worker;
    impl_->worker = nullptr;
}

std::string Simulator::error() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

// Gives -1 until start() has tried to open the worker; stop() does not reset it.
int Simulator::tcpPort() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->tcpPort;
}

std::string Simulator::serialDevice() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->serialDevice;
}

// The controller exists from construction on, so this also works before start().
void Simulator::setFaults(const SimFaults &faults)
{
    impl_->controller.setFaults(faults);
}

void Simulator::setIdentity(const std::string &identity)
{
    impl_->controller.setIdentity(identity);
}

void Simulator::setReplyOverride(uint16_t cmd, const std::vector<uint8_t> &payload)
{
    impl_->controller.setReplyOverride(cmd, payload);
}

void Simulator::clearReplyOverrides()
{
    impl_->controller.clearReplyOverrides();
}

void Simulator::sendSerialText(const std::string &text)
{
    const QByteArray bytes = QByteArray::fromStdString(text);
    impl_->onWorker([this, bytes] { impl_->worker->sendSerialText(bytes); });
}

// Returns once the worker has carried out the call; does nothing when no worker is running.
void Simulator::closeTcpConnection()
{
    impl_->onWorker([this] { impl_->worker->closeTcpConnection(); });
}

void Simulator::advanceClock(double seconds)
{
    impl_->controller.advanceClock(seconds);
}

uint32_t Simulator::addLogFile(const SimLogFile &file)
{
    return impl_->controller.addLogFile(file);
}

std::vector<uint8_t> Simulator::flashImage() const
{
    return impl_->controller.flashImage();
}

bool Simulator::dumpFlash(const std::string &path) const
{
    return impl_->controller.dumpFlash(path);
}

bool Simulator::inBootLoader() const
{
    return impl_->controller.inBootLoader();
}

// The controller outlives the worker, so a test can still read the requests after stop().
std::vector<std::vector<uint8_t>> Simulator::requests() const
{
    return impl_->controller.requests();
}

int Simulator::requestCount() const
{
    return impl_->controller.requestCount();
}

void Simulator::clearRequests()
{
    impl_->controller.clearRequests();
}

int Simulator::tcpConnectionCount() const
{
    return impl_->controller.tcpConnectionCount();
}
