#pragma once

#include "commands.h"
#include "device.h"
#include "faults.h"
#include "framing.h"
#include "simulator.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class SimTransport { Tcp, Serial };

struct SimOutgoing {
    std::vector<uint8_t> wire;
    double delay = 0;      // seconds before it is written
    bool restart = false;  // the controller restarts once it is written
};

// The controller's behaviour apart from its transports: answers requests,
// applies the faults and keeps what the tests inspect. Safe to use from any thread.
class SimController {
public:
    explicit SimController(const SimOptions &options);

    // Loads the record files the options name; false with error set when one is unusable.
    bool load(std::string &error);

    // A frame received on a transport; returns what to write back, if anything.
    std::optional<SimOutgoing> onRequest(SimTransport transport, const std::vector<uint8_t> &wire,
                                         const SimFrame &frame, bool crcOk);

    void setFaults(const SimFaults &faults);
    SimFaults faults() const;
    void setIdentity(const std::string &identity);
    void setReplyOverride(uint16_t cmd, const std::vector<uint8_t> &payload);
    void clearReplyOverrides();

    void advanceClock(double seconds);
    uint32_t addLogFile(const SimLogFile &file);
    std::string traceLine();
    std::vector<uint8_t> flashImage() const;
    bool dumpFlash(const std::string &path) const;
    bool inBootLoader() const;

    std::vector<std::vector<uint8_t>> requests() const;
    int requestCount() const;
    void clearRequests();

    void countTcpConnection();
    int tcpConnectionCount() const;

private:
    std::optional<SimOutgoing> answer(const SimFrame &frame, std::string &trace);
    SimReply reply(const SimFrame &frame);

    mutable std::mutex mutex_;
    SimDevice device_;
    SimFaultState faults_;
    std::map<uint16_t, std::vector<uint8_t>> overrides_;
    std::deque<std::vector<uint8_t>> requests_;
    int requestCount_ = 0;
    int tcpConnections_ = 0;
    const size_t keptRequests_;   // older requests are forgotten, so a long run stays small
    const bool trace_;
};
