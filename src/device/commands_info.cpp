// What the controller tells about itself: hardware version, MAC address, error
// list, clock and access level.
#include "device/commands.h"
#include "device/controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kErrorCodeSize = 4;
constexpr int kMacSize = 6;
}

int Controller::Dive_GetHWver(char *text, size_t size)
{
    wire_.begin(kCmdReadHardwareVersion, 0);
    if (wire_.talk() != 0)
        return 1;
    // Guards the subtraction below: with a size of 0, size - 1 would wrap to a huge value and the
    // copy would overrun text.
    if (size > 0) {
        // One byte is kept for the terminator: a 12-byte reply into a buffer of 8 gives 7
        // characters and the zero.
        const size_t copied = std::min<size_t>(wire_.msg().len, size - 1);
        std::memcpy(text, wire_.msg().data, copied);
        text[copied] = '\0';
    }
    return 0;
}

int Controller::Dive_GetMAC(char *text, size_t size)
{
    wire_.begin(kCmdReadMac, 0);
    if (wire_.talk() != 0)
        return 1;
    if (!wire_.replyLength(kMacSize))
        return 3;
    const uint8_t *mac = wire_.msg().data;
    std::snprintf(text, size, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return 0;
}

int Controller::Dive_GetErrorList(int32_t *entries, int &count, int selector)
{
    // On entry count is the room in entries; a negative value is treated as no room.
    const int room = std::max(count, 0);
    wire_.begin(kCmdReadErrorList, 1);
    wire_.putU8(0, uint32_t(selector));
    if (wire_.talk() != 0)
        return 1;
    // The division drops an incomplete code at the end: 10 bytes give 2 codes.
    const int received = wire_.msg().len / kErrorCodeSize;
    const int kept = std::min(received, room);
    for (int i = 0; i < kept; ++i)
        entries[i] = wire_.getI32(i * kErrorCodeSize);
    count = kept;
    // Compares bytes, not codes, so even an incomplete code beyond the room is reported. With 10
    // bytes received, room for 2 gives -1 and room for 3 gives 0; count is 2 both times.
    return wire_.msg().len > room * kErrorCodeSize ? -1 : 0;
}

int Controller::Dive_GetClock(uint8_t *clock)
{
    wire_.begin(kCmdReadClock, 0);
    if (wire_.talk() != 0)
        return 1;
    // Guarantees that the copy below finds all 6 bytes in the reply.
    if (!wire_.replyLength(kClockRecordSize))
        return 3;
    std::memcpy(clock, wire_.msg().data, kClockRecordSize);
    return 0;
}

int Controller::Dive_SetClock(int day, int month, int year, int hour, int minute, int second)
{
    wire_.begin(kCmdSetClock, 6);
    wire_.putU8(0, uint32_t(day));
    wire_.putU8(1, uint32_t(month));
    // 2024 is sent as 24, so the century is lost on the way.
    wire_.putU8(2, uint32_t(year % 100));
    wire_.putU8(3, uint32_t(hour));
    wire_.putU8(4, uint32_t(minute));
    wire_.putU8(5, uint32_t(second));
    return wire_.exchange(1);
}

int Controller::Dive_GetUserLevel(int &level)
{
    wire_.begin(kCmdReadUserLevel, 0);
    if (wire_.talk() != 0)
        return 1;
    // level is written only past this point; currentLevel in the access code turns either failure
    // into level 0.
    if (!wire_.replyLength(1))
        return 3;
    level = wire_.getU8(0);
    return 0;
}
