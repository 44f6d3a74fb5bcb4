// Service commands of the factory panel: hardware version, MAC address,
// operating time, passwords and the factory unlock.
#include "device/commands.h"
#include "device/controller.h"
#include "device/messages.h"

#include <array>
#include <optional>

namespace {
constexpr int kMacGroups = 6;

// Takes either letter case. The -1 for any other character also ends the digit loop in parseMac.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Six hexadecimal groups 0..FF separated by colons, and nothing else.
std::optional<std::array<uint8_t, kMacGroups>> parseMac(std::string_view text)
{
    std::array<uint8_t, kMacGroups> mac{};
    size_t pos = 0;
    for (int group = 0; group < kMacGroups; ++group) {
        // Every group but the first needs a colon in front. The size is tested before the
        // character is read, so text that ends early is refused without reading past its end.
        if (group > 0 && (pos >= text.size() || text[pos++] != ':'))
            return std::nullopt;
        unsigned value = 0;
        const size_t start = pos;
        for (; pos < text.size() && hexDigit(text[pos]) >= 0; ++pos) {
            value = value * 16 + unsigned(hexDigit(text[pos]));
            // Tested after each digit, so value cannot overflow however long the group is. "1F3"
            // runs 1, 31, 499 and is refused; "5" and "005" both give 5.
            if (value > 0xFF)
                return std::nullopt;
        }
        // Refuses an empty group, as in "02::4A".
        if (pos == start)
            return std::nullopt;
        mac[size_t(group)] = uint8_t(value);
    }
    // Characters left over, such as a seventh group or a trailing space, make the whole text
    // invalid.
    if (pos != text.size())
        return std::nullopt;
    return mac;
}
}

int Controller::Dive_SetHWver(int major, int minor)
{
    wire_.begin(kCmdSetHardwareVersion, 4);
    wire_.putU16(0, uint32_t(major));
    wire_.putU16(2, uint32_t(minor));
    return wire_.exchange(1);
}

int Controller::Dive_SetMAC(std::string_view text)
{
    // The text is parsed in full before the request is started, so a bad address sends nothing.
    const auto mac = parseMac(text);
    if (!mac)
        return kMacBadText;
    wire_.begin(kCmdSetMac, kMacGroups);
    for (int i = 0; i < kMacGroups; ++i)
        wire_.putU8(i, (*mac)[size_t(i)]);
    return wire_.exchange(1);
}

int Controller::Dive_DeletePasswords()
{
    wire_.begin(kCmdDeletePasswords, 0);
    return wire_.exchange(-1);
}

int Controller::Dive_GetRuntime(int &seconds)
{
    wire_.begin(kCmdReadRuntime, 0);
    if (wire_.talk() != 0)
        return -1;
    if (!wire_.replyLength(8))
        return 3;
    // The operating time is the second 32-bit value of the reply; the first four bytes are not
    // used.
    seconds = wire_.getI32(4);
    return 0;
}

int Controller::Dive_SetRuntime(int seconds)
{
    wire_.begin(kCmdSetRuntime, 4);
    wire_.putU32(0, uint32_t(seconds));
    return wire_.exchange(-1);
}

int Controller::Dive_FactEnabled(int &state)
{
    wire_.begin(kCmdFactoryEnabled, 0);
    if (wire_.talk() != 0)
        return -1;
    if (!wire_.replyLength(1))
        return 3;
    state = wire_.getU8(0);
    return 0;
}

int Controller::Dive_FactEnable(int code)
{
    wire_.begin(kCmdFactoryEnable, 2);
    wire_.putU16(0, uint32_t(code));
    if (wire_.talk() != 0)
        return -1;
    if (!wire_.replyLength(1))
        return 3;
    // Only a reply of exactly 1 counts as unlocked. The error box belongs to a refusal; a failed
    // exchange or a wrong length is reported by the return value alone.
    if (wire_.getU8(0) != 1) {
        Fehler(link(), "Enable factory settins failed!");
        return 4;
    }
    return 0;
}
