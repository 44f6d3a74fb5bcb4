#include "link/frame_trace.h"

#include "platform/clock.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {
// The password request carries the transformed code: a secret.
constexpr uint16_t kPasswordCommand = 0x0409;

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

// Of the password frames only the answer, the one byte of the level granted, may be
// shown: any longer one, sent or come back (an echo of the request), shows no bytes.
bool secret(const ProtoMessage &msg) { return msg.cmd == kPasswordCommand && msg.len > 1; }

std::string header(const ProtoMessage &msg) { return hex4(msg.cmd) + " len " + std::to_string(msg.len); }

std::string payload(const ProtoMessage &msg)
{
    if (msg.len == 0)
        return {};
    if (secret(msg))
        return ": <password>";
    std::string text = ":";
    for (int i = 0; i < msg.len && i < kProtoMaxData; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", msg.data[i]);
        text += byte;
    }
    return text;
}

std::string coded(const char *what, int result) { return std::string(what) + ", code " + std::to_string(result); }

// Whether the receiver read the whole header and payload before it judged them.
bool frameRead(int result, bool refused)
{
    return refused || result == kProtoOk || (result >= kProtoCrcMismatch && result <= kProtoWrongCommand);
}

// Seconds with a decimal point whatever the locale.
std::string seconds(double value)
{
    const long long micro = std::llround(value * 1e6);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", micro / 1000000, micro % 1000000);
    return text;
}
}

std::string traceOutcomeText(const ProtoMessage &reply, int result, bool refused)
{
    if (refused)
        return coded("error reply", result);
    switch (result) {
    case kProtoOk: return "answer";
    case kProtoNoLinkOrNoStart: return coded("time-out", result);
    case kProtoShortHeader: return coded("time-out in the header", result);
    case kProtoShortPayload: return coded("payload cut short", result);
    case kProtoCrcMismatch: return coded("CRC fault", result);
    case kProtoNotForPc: return coded(("addressed to node " + std::to_string(reply.dest)).c_str(), result);
    case kProtoWrongNode: return coded(("from node " + std::to_string(reply.source)).c_str(), result);
    case kProtoWrongCommand: return coded("answer to another command", result);
    case kProtoWriteFailed: return coded("the line refused the request", result);
    default: return coded("failed", result);
    }
}

TextFrameTrace::TextFrameTrace(std::function<void(const std::string &)> write)
    : write_(std::move(write)), start_(Timer())
{
}

void TextFrameTrace::line(const std::string &text) const
{
    write_("trace " + seconds(Timer() - start_) + " " + text + "\n");
}

void TextFrameTrace::request(const ProtoMessage &request)
{
    line("> " + header(request) + payload(request));
}

void TextFrameTrace::outcome(const ProtoMessage &reply, int result, bool refused)
{
    const std::string what = "[" + traceOutcomeText(reply, result, refused) + "]";
    if (result == kProtoShortPayload && !refused)
        line("< " + header(reply) + " " + what);
    else if (frameRead(result, refused))
        line("< " + header(reply) + payload(reply) + " " + what);
    else
        line("< " + what);
}
