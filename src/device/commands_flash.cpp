// The boot loader's commands: switching into and out of it, and the flash.
#include "device/command_wire.h"
#include "device/commands.h"

#include "link/link.h"
#include "link/serial_transport.h"

#include <cstring>

namespace {
constexpr int kAddressSize = 4;

// Over a serial link the controller takes its time to restart; TCP waits as always.
int bootExchange(uint16_t cmd, double serialTimeout)
{
    if (SerialPort *port = serialPortOf(currentLink()); port && rs232Port() != 0)
        port->SetComTime(serialTimeout);
    wire::begin(cmd, 0);
    if (wire::talk() != 0)
        return -1;
    return protoMsg().len > 0 ? wire::getU8(0) : kBootEmptyReply;
}

int sendBlock(uint16_t cmd, uint32_t address, int count, const uint8_t *bytes)
{
    if (count < 0 || count > kFlashBlockMax)
        return 1;
    wire::begin(cmd, uint16_t(kAddressSize + count));
    wire::putU32(0, address);
    if (count > 0)
        std::memcpy(protoMsg().data + kAddressSize, bytes, size_t(count));
    return wire::exchange(-1);
}
}

int Dive_StartBoot() { return bootExchange(kCmdStartBoot, kStartBootTimeout); }

int Dive_ExitBoot() { return bootExchange(kCmdExitBoot, kExitBootTimeout); }

int Dive_FlashErase(uint32_t address, uint32_t length)
{
    wire::begin(kCmdFlashErase, 8);
    wire::putU32(0, address);
    wire::putU32(4, length);
    return wire::exchange(-1);
}

int Dive_FlashWrite(uint32_t address, int count, const uint8_t *bytes)
{
    return sendBlock(kCmdFlashWrite, address, count, bytes);
}

int Dive_FlashVerify(uint32_t address, int count, const uint8_t *bytes)
{
    return sendBlock(kCmdFlashVerify, address, count, bytes);
}

int Dive_FlashRead(uint32_t address, int count, uint8_t *destination)
{
    if (count < 0 || count > kProtoMaxData)
        return 1;
    wire::begin(kCmdFlashRead, 8);
    wire::putU32(0, address);
    wire::putU32(4, uint32_t(count));
    if (wire::talk() != 0)
        return -1;
    if (!wire::replyLength(count))
        return -2;
    if (count > 0)
        std::memcpy(destination, protoMsg().data, size_t(count));
    return 0;
}

int Dive_FlashEnable(std::string_view text)
{
    if (text.size() > size_t(kProtoMaxData))
        return 1;
    wire::begin(kCmdFlashVerify, uint16_t(text.size()));
    if (!text.empty())
        std::memcpy(protoMsg().data, text.data(), text.size());
    return wire::exchange(-1);
}
