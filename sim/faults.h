#pragma once

#include "commands.h"
#include "simulator.h"

#include <cstdint>
#include <optional>
#include <vector>

// Every way the simulator misbehaves on purpose, in one place.
class SimFaultState {
public:
    // Replaces the faults and restarts the request count of dropEveryNth.
    void set(const SimFaults &faults);
    const SimFaults &faults() const { return faults_; }

    // Counts one valid request for cmd; true when it must go unanswered.
    bool dropRequest(uint16_t cmd);
    // The error reply that replaces the normal one for this command, if any.
    std::optional<SimReply> errorReplyFor(uint16_t cmd) const;
    // A flash write request as a failing flash cell takes it, if the fault hits it.
    std::optional<SimFrame> corrupted(const SimFrame &request) const;
    // The bytes to write for the reply to the request counted last: noise, then
    // the frame as the fault shapes it, if the fault hits that request.
    std::vector<uint8_t> wireFor(const SimFrame &reply) const;

private:
    SimFaults faults_;
    long requestCount_ = 0;
    bool faultHits_ = true;  // the reply fault shapes the reply to the request counted last
};
