
/*
 * Gathers the controller's identity, versions and notice into one text through five requests in a
 * row. Each reply is appended from wire_.msg() before the next request begins, and the first
 * failure ends the sequence.
 */
#include "device/controller.h"
#include "link/proto.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {
constexpr uint16_t kCmdNotice = 0;
constexpr uint16_t kCmdHardwareVersion = 2;
constexpr uint16_t kCmdSoftwareVersion = 3;
constexpr uint16_t kCmdBootVersion = 4;

struct VersionPart {
    uint16_t cmd;
    const char *prefix;
};
// Listed in the order the parts appear in the text, which differs from the order of the command
// numbers.
constexpr VersionPart kLaterParts[] = {
    {kCmdSoftwareVersion, " SV"},
    {kCmdHardwareVersion, " HV"},
    {kCmdBootVersion, " BV"},
    {kCmdNotice, "\n(c) "},
};

int requestWithoutPayload(const CommandWire &wire, uint16_t cmd)
{
    wire.begin(cmd, 0);
    return wire.talk();
}

// The reply's payload as text: its len characters, up to a zero byte among them.
std::string_view replyText(const ProtoMessage &reply)
{
    const char *chars = reinterpret_cast<const char *>(reply.data);
    // The cap keeps a len larger than the data array from reading past it. The view points into
    // reply and copies nothing.
    return {chars, strnlen(chars, std::min<size_t>(reply.len, kProtoMaxData))};
}

// Appends what fits of more to the terminated text in a buffer of size bytes.
void append(char *text, size_t size, std::string_view more)
{
    if (size == 0)
        return;
    // With size 8 and "ABCDE" present, 2 of the 5 characters of " SV12" fit, leaving "ABCDE S".
    const size_t used = strnlen(text, size - 1);
    const size_t copied = std::min(size - 1 - used, more.size());
    std::memcpy(text + used, more.data(), copied);
    text[used + copied] = '\0';
}
}

int Controller::Dive_ReadVersion(char *text, size_t size)
{
    if (size > 0)
        text[0] = '\0';
    if (requestWithoutPayload(wire_, kCmdReadIdentity) != 0)
        return 2;
    append(text, size, replyText(wire_.msg()));
    for (const VersionPart &part : kLaterParts) {
        // The prefix is added only after an answer, so a failed request leaves no label without a
        // value.
        if (requestWithoutPayload(wire_, part.cmd) != 0)
            return 3;
        append(text, size, part.prefix);
        append(text, size, replyText(wire_.msg()));
    }
    return 0;
}
