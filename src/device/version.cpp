#include "device/version.h"

#include "link/proto.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {
constexpr uint16_t kCmdNotice = 0;
constexpr uint16_t kCmdIdentity = 1;
constexpr uint16_t kCmdHardwareVersion = 2;
constexpr uint16_t kCmdSoftwareVersion = 3;
constexpr uint16_t kCmdBootVersion = 4;

struct VersionPart {
    uint16_t cmd;
    const char *prefix;
};
constexpr VersionPart kLaterParts[] = {
    {kCmdSoftwareVersion, " SV"},
    {kCmdHardwareVersion, " HV"},
    {kCmdBootVersion, " BV"},
    {kCmdNotice, "\n(c) "},
};

int requestWithoutPayload(uint16_t cmd)
{
    protoMsg().dest = kNodeController;
    protoMsg().source = kNodePc;
    protoMsg().cmd = cmd;
    protoMsg().len = 0;
    return protoTalk(protoMsg());
}

// The reply's payload as text: its len characters, up to a zero byte among them.
std::string_view replyText()
{
    const char *chars = reinterpret_cast<const char *>(protoMsg().data);
    return {chars, strnlen(chars, std::min<size_t>(protoMsg().len, kProtoMaxData))};
}

// Appends what fits of more to the terminated text in a buffer of size bytes.
void append(char *text, size_t size, std::string_view more)
{
    if (size == 0)
        return;
    const size_t used = strnlen(text, size - 1);
    const size_t copied = std::min(size - 1 - used, more.size());
    std::memcpy(text + used, more.data(), copied);
    text[used + copied] = '\0';
}
}

int Dive_ReadVersion(char *text, size_t size)
{
    if (size > 0)
        text[0] = '\0';
    if (requestWithoutPayload(kCmdIdentity) != 0)
        return 2;
    append(text, size, replyText());
    for (const VersionPart &part : kLaterParts) {
        if (requestWithoutPayload(part.cmd) != 0)
            return 3;
        append(text, size, part.prefix);
        append(text, size, replyText());
    }
    return 0;
}
