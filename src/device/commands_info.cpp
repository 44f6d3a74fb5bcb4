// What the controller tells about itself: hardware version, MAC address, error
// list, clock and access level.
#include "device/command_wire.h"
#include "device/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kErrorCodeSize = 4;
constexpr int kMacSize = 6;
}

int Dive_GetHWver(char *text, size_t size)
{
    wire::begin(kCmdReadHardwareVersion, 0);
    if (wire::talk() != 0)
        return 1;
    if (size > 0) {
        const size_t copied = std::min<size_t>(protoMsg().len, size - 1);
        std::memcpy(text, protoMsg().data, copied);
        text[copied] = '\0';
    }
    return 0;
}

int Dive_GetMAC(char *text, size_t size)
{
    wire::begin(kCmdReadMac, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(kMacSize))
        return 3;
    const uint8_t *mac = protoMsg().data;
    std::snprintf(text, size, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return 0;
}

int Dive_GetErrorList(int32_t *entries, int &count, int selector)
{
    const int room = std::max(count, 0);
    wire::begin(kCmdReadErrorList, 1);
    wire::putU8(0, uint32_t(selector));
    if (wire::talk() != 0)
        return 1;
    const int received = protoMsg().len / kErrorCodeSize;
    const int kept = std::min(received, room);
    for (int i = 0; i < kept; ++i)
        entries[i] = wire::getI32(i * kErrorCodeSize);
    count = kept;
    return protoMsg().len > room * kErrorCodeSize ? -1 : 0;
}

int Dive_GetClock(uint8_t *clock)
{
    wire::begin(kCmdReadClock, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(kClockRecordSize))
        return 3;
    std::memcpy(clock, protoMsg().data, kClockRecordSize);
    return 0;
}

int Dive_SetClock(int day, int month, int year, int hour, int minute, int second)
{
    wire::begin(kCmdSetClock, 6);
    wire::putU8(0, uint32_t(day));
    wire::putU8(1, uint32_t(month));
    wire::putU8(2, uint32_t(year % 100));
    wire::putU8(3, uint32_t(hour));
    wire::putU8(4, uint32_t(minute));
    wire::putU8(5, uint32_t(second));
    return wire::exchange(1);
}

int Dive_GetUserLevel(int &level)
{
    wire::begin(kCmdReadUserLevel, 0);
    if (wire::talk() != 0)
        return 1;
    if (!wire::replyLength(1))
        return 3;
    level = wire::getU8(0);
    return 0;
}
