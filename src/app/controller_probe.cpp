/*
 * Tries from a thread of its own whether a controller answers, and ends at the first valid reply
 * or once the destructor sets the stop flag. Each try builds a fresh link, opens the line, sends
 * one identity request and polls for the reply, so nothing carries over from a failed try. The
 * owner sees progress only through atomics; the mutex and condition variable serve to cut short
 * the pause between tries.
 */
#include "app/controller_probe.h"

#include "app/current_link.h"
#include "device/commands.h"
#include "device/serial_open.h"
#include "device/server_address.h"
#include "link/link.h"
#include "link/proto.h"
#include "link/serial_transport.h"
#include "link/tcp_transport.h"
#include "platform/clock.h"
#include "platform/rs232.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace {
constexpr double kTryInterval = 1.0;
// Short enough that a try ends soon after the program is told to stop.
constexpr unsigned kConnectTimeoutMs = 500;
constexpr double kAnswerWait = 1.0;
constexpr double kWaitSlice = 0.02;
constexpr double kSerialReadTimeout = 0.5;

// A probe's failures are the expected outcome while the controller is away.
class SilentReport : public LinkReport {
public:
    void exchangeFailed(const ExchangeFailure &) override {}
    void message(const std::string &, const std::string &) override {}
    void peerClosed() override {}
};
SilentReport silentReport;

bool attachLine(Link &link, const ProbeTarget &target)
{
    if (target.choice.kind == LinkChoice::Serial) {
        SerialPort port;
        if (openLinePort(port, target.choice.port, target.device) != 0)
            return false;
        port.SetComTime(kSerialReadTimeout);
        link.attach(std::make_unique<SerialTransport>(std::move(port)));
        return true;
    }
    // "NAME:PORT" reaches a controller (or a gateway) on another port, as the program opened it.
    const std::optional<ServerAddress> address = parseServerAddress(target.choice.server, target.choice.tcpPort);
    auto line = std::make_unique<TcpTransport>();
    if (!address || line->connect(address->host.c_str(), address->port, kConnectTimeoutMs) != 0)
        return false;
    link.attach(std::move(line));
    return true;
}

// Whether the first bytes of a reply are there, or the line is gone (the receive then says so).
bool replyStarted(Link &link)
{
    Transport *line = link.active();
    if (!line)
        return true;
    if (SerialPort *port = serialPortOf(link))
        return port->GetInQLen() > 0;
    // This thread runs no event loop while it polls, so pending events are handled here before the
    // byte count is read; they may also close the link, hence the test of open() afterwards.
    link.processEvents();
    const auto *tcp = dynamic_cast<const TcpTransport *>(line);
    return !link.open() || (tcp && tcp->rxCount() > 0);
}
}

ControllerProbe::ControllerProbe(ProbeTarget target) : target_(std::move(target))
{
    // Started in the body, when every member that run() uses is already constructed.
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
}

ControllerProbe::~ControllerProbe()
{
    {
        // Without the mutex the flag could change between the waiter's check and its sleep; the
        // notification would be lost and the pause would run its full length.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_->wait();
}

void ControllerProbe::run()
{
    while (!stop_) {
        const double began = Timer();
        ++tries_;
        if (tryOnce()) {
            answered_ = true;
            return;
        }
        // The time a try took comes off the pause: after 0.3 s it waits 0.7 s more, after 1.2 s
        // not at all.
        if (!waitForNextTry(kTryInterval - (Timer() - began)))
            return;
    }
}

bool ControllerProbe::tryOnce()
{
    Link link;
    link.setReport(&silentReport);
    if (!attachLine(link, target_))
        return false;
    ProtoMessage request{};
    request.dest = kNodeController;
    request.source = kNodePc;
    request.cmd = kCmdReadIdentity;
    if (link.send(request) != kProtoOk)
        return false;
    const double deadline = Timer() + kAnswerWait;
    while (!replyStarted(link)) {
        if (stop_ || Timer() > deadline)
            return false;
        Delay(kWaitSlice);
    }
    return !stop_ && link.receive(request) == kProtoOk;
}

bool ControllerProbe::waitForNextTry(double seconds)
{
    std::unique_lock lock(mutex_);
    const auto pause = std::chrono::duration<double>(std::max(0.0, seconds));
    // wait_for returns the predicate's value, so true means the pause ran out and false that a
    // stop was asked for, even one set before the wait began.
    return !wake_.wait_for(lock, pause, [this] { return stop_.load(); });
}
