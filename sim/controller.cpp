#include "controller.h"

#include <cstdio>

namespace {

std::string describe(const char *what, uint16_t cmd, size_t len)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s cmd 0x%04X len %zu", what, unsigned(cmd), len);
    return text;
}

// Payloads are left out on purpose: requests may carry passwords.
void printTrace(SimTransport transport, const std::string &line)
{
    std::fprintf(stderr, "%s: %s\n", transport == SimTransport::Tcp ? "tcp" : "serial", line.c_str());
}

} // namespace

SimController::SimController(const SimOptions &options) : trace_(options.trace)
{
    device_.identity = options.identity;
    device_.softwareVersion = options.softwareVersion;
    device_.hardwareVersion = options.hardwareVersion;
    device_.bootVersion = options.bootVersion;
    device_.notice = options.notice;
}

std::optional<SimOutgoing> SimController::onRequest(SimTransport transport, const std::vector<uint8_t> &wire,
                                                    const SimFrame &frame, bool crcOk)
{
    std::string trace = describe("request", frame.cmd, frame.payload.size());
    std::optional<SimOutgoing> outgoing;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(wire);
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
    if (faults_.dropRequest()) {
        trace += ", no reply";
        return std::nullopt;
    }
    const auto forcedError = faults_.errorReplyFor(frame.cmd);
    const auto override = overrides_.find(frame.cmd);
    const SimReply reply = forcedError                     ? *forcedError
                           : override != overrides_.end() ? SimReply{frame.cmd, override->second}
                                                          : handleSimCommand(device_, frame);
    trace += ", " + describe("reply", reply.cmd, reply.payload.size());
    const SimFrame replyFrame{kSimPcNode, kSimControllerNode, reply.cmd, reply.payload};
    return SimOutgoing{faults_.wireFor(replyFrame), faults_.faults().replyDelay};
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

std::vector<std::vector<uint8_t>> SimController::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int SimController::requestCount() const
{
    std::lock_guard lock(mutex_);
    return int(requests_.size());
}

void SimController::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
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
