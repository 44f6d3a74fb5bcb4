/*
 * Answers requests for the simulated controller and keeps the state that tests inspect, all behind
 * one mutex. onRequest() records a frame and passes it to answer(), which may drop it or have
 * reply() choose between a forced error, a stored override and the real command handler. The
 * result goes back as wire bytes with a delay and a restart flag, which the caller has to carry
 * out. answer() and reply() run with the mutex already held and must not lock it again, as it is
 * not recursive.
 */
#include "controller.h"

#include <cstdio>

namespace {

std::string describe(const char *what, uint16_t cmd, size_t len)
{
    // The longest text, "request cmd 0xFFFF len " with a 20-digit length, has 43 characters, so it
    // fits.
    char text[64];
    std::snprintf(text, sizeof text, "%s cmd 0x%04X len %zu", what, unsigned(cmd), len);
    return text;
}

// Payloads are left out on purpose: requests carry password and unlock codes.
void printTrace(SimTransport transport, const std::string &line)
{
    std::fprintf(stderr, "%s: %s\n", transport == SimTransport::Tcp ? "tcp" : "serial", line.c_str());
}

} // namespace

SimController::SimController(const SimOptions &options)
    : device_(options, SimAccessConfig::fromSiteConfig()), keptRequests_(options.keptRequests), trace_(options.trace)
{
}

bool SimController::load(std::string &error)
{
    std::lock_guard lock(mutex_);
    return device_.records.load(error);
}

std::optional<SimOutgoing> SimController::onRequest(SimTransport transport, const std::vector<uint8_t> &wire,
                                                    const SimFrame &frame, bool crcOk)
{
    std::string trace = describe("request", frame.cmd, frame.payload.size());
    std::optional<SimOutgoing> outgoing;
    {
        // The lock covers only this block, so writing the trace to stderr does not hold up other
        // threads.
        std::lock_guard lock(mutex_);
        // Recorded before the checks, so frames with a bad CRC or another destination also appear
        // in requests() and in the count.
        requests_.push_back(wire);
        // One request is added per call, so removing one is enough. With a limit of 4 the fifth
        // request pushes out the first, while requestCount_ still says 5.
        if (requests_.size() > keptRequests_)
            requests_.pop_front();
        ++requestCount_;
        if (!crcOk)
            trace += ", bad CRC: ignored";
        else if (frame.dest != kSimControllerNode)
            trace += ", not for this node: ignored";
        else
            outgoing = answer(frame, trace);
    }
    if (trace_)
        printTrace(transport, trace);
    return outgoing;
}

std::optional<SimOutgoing> SimController::answer(const SimFrame &frame, std::string &trace)
{
    // A dropped request does not reach the handler, so the device does not act on it; the client
    // just sees silence.
    if (faults_.dropRequest(frame.cmd)) {
        trace += ", no reply";
        return std::nullopt;
    }
    const SimReply answered = reply(frame);
    trace += ", " + describe("reply", answered.cmd, answered.payload.size());
    if (answered.restart)
        trace += ", restarting";
    // The reply is addressed to the PC node whatever sender the request named.
    const SimFrame replyFrame{kSimPcNode, kSimControllerNode, answered.cmd, answered.payload};
    return SimOutgoing{faults_.wireFor(replyFrame), faults_.faults().replyDelay, answered.restart};
}

SimReply SimController::reply(const SimFrame &frame)
{
    // The first match wins. A forced error or an override returns before the handler is called, so
    // the command then has no effect on the device.
    if (const auto forcedError = faults_.errorReplyFor(frame.cmd))
        return *forcedError;
    if (const auto override = overrides_.find(frame.cmd); override != overrides_.end())
        return {frame.cmd, override->second};
    // This alters the request, so the device acts on the changed content; faults on the reply's
    // bytes are applied later by wireFor().
    if (const std::optional<SimFrame> changed = faults_.corrupted(frame))
        return handleSimCommand(device_, *changed);
    return handleSimCommand(device_, frame);
}

void SimController::setFaults(const SimFaults &faults)
{
    std::lock_guard lock(mutex_);
    faults_.set(faults);
}

SimFaults SimController::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_.faults();
}

void SimController::setIdentity(const std::string &identity)
{
    std::lock_guard lock(mutex_);
    device_.identity = identity;
}

void SimController::setReplyOverride(uint16_t cmd, const std::vector<uint8_t> &payload)
{
    std::lock_guard lock(mutex_);
    overrides_[cmd] = payload;
}

void SimController::clearReplyOverrides()
{
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

void SimController::advanceClock(double seconds)
{
    std::lock_guard lock(mutex_);
    // The update happens under the same lock, so the model and the logs have caught up with the
    // skipped time before another request is answered.
    device_.clock.advance(seconds);
    device_.update();
}

uint32_t SimController::addLogFile(const SimLogFile &file)
{
    std::lock_guard lock(mutex_);
    const SimClockBytes start{file.day, file.month, file.year, file.hour, file.minute, file.second};
    return device_.logs.addFile(file.mode, file.interval, start, file.type, file.data);
}

std::string SimController::traceLine()
{
    std::lock_guard lock(mutex_);
    return device_.traceLine();
}

std::vector<uint8_t> SimController::flashImage() const
{
    std::lock_guard lock(mutex_);
    return device_.flash.image();
}

bool SimController::dumpFlash(const std::string &path) const
{
    std::lock_guard lock(mutex_);
    return device_.flash.dump(path);
}

bool SimController::inBootLoader() const
{
    std::lock_guard lock(mutex_);
    return device_.inBootLoader;
}

std::vector<std::vector<uint8_t>> SimController::requests() const
{
    std::lock_guard lock(mutex_);
    // Copied under the lock, so later requests do not change the list the caller holds.
    return {requests_.begin(), requests_.end()};
}

int SimController::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requestCount_;
}

void SimController::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
    requestCount_ = 0;
}

void SimController::countTcpConnection()
{
    std::lock_guard lock(mutex_);
    ++tcpConnections_;
}

int SimController::tcpConnectionCount() const
{
    std::lock_guard lock(mutex_);
    return tcpConnections_;
}
