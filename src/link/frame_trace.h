#pragma once

#include "link/proto.h"

#include <functional>
#include <string>

// What a link tells of every frame it exchanges, for someone who must see what
// went over the line: each request handed to the line, and the outcome of each
// attempt with what was read of the answer. A link owns the trace installed on it.
class FrameTrace {
public:
    virtual ~FrameTrace() = default;
    // A request went to the line as one frame.
    virtual void request(const ProtoMessage &request) = 0;
    // An attempt ended: result as the receiver gave it (refused: it is the code
    // of the controller's error reply). reply holds what was read of the answer,
    // which result tells: nothing for a time-out or a short header.
    virtual void outcome(const ProtoMessage &reply, int result, bool refused) = 0;
};

// One line per frame and outcome, as
//   "trace 0.000412 > 0x0200 len 0"
//   "trace 0.001377 < 0x0200 len 4: 00 40 7D 44 [answer]"
//   "trace 2.003005 < [time-out, code 1]"
// with the seconds since the trace began. The payload of a password request is
// never shown ("<password>"), nor that of a longer answer to it.
class TextFrameTrace : public FrameTrace {
public:
    // write gets each line, ending in '\n'.
    explicit TextFrameTrace(std::function<void(const std::string &)> write);
    void request(const ProtoMessage &request) override;
    void outcome(const ProtoMessage &reply, int result, bool refused) override;

private:
    void line(const std::string &text) const;

    std::function<void(const std::string &)> write_;
    double start_;
};

// "answer", "time-out, code 1", "CRC fault, code 4", "error reply, code 5", ...
std::string traceOutcomeText(const ProtoMessage &reply, int result, bool refused);
