// The boot loader's commands: switching into and out of it, and the flash.
#include "device/commands.h"
#include "device/controller.h"
#include "link/link.h"
#include "link/serial_transport.h"

#include <cstring>

namespace {
constexpr int kAddressSize = 4;

// Over a serial link the controller takes its time to restart; TCP waits as always.
int bootExchange(const CommandWire &wire, uint16_t cmd, double serialTimeout)
{
    // Must precede talk(), which waits with this time-out. serialPortOf gives no port for other
    // transports, and a link that is not active is left alone.
    if (SerialPort *port = serialPortOf(wire.link()); port && wire.link().active())
        port->SetComTime(serialTimeout);
    wire.begin(cmd, 0);
    if (wire.talk() != 0)
        return -1;
    // An empty reply has no first byte to read, so it gets a value of its own, distinct from the
    // replies 0 and 1.
    return wire.msg().len > 0 ? wire.getU8(0) : kBootEmptyReply;
}

int sendBlock(const CommandWire &wire, uint16_t cmd, uint32_t address, int count, const uint8_t *bytes)
{
    // 1020 data bytes plus the 4-byte address make 1024, the most a message carries. The check
    // also keeps the copy below inside the record.
    if (count < 0 || count > kFlashBlockMax)
        return 1;
    wire.begin(cmd, uint16_t(kAddressSize + count));
    wire.putU32(0, address);
    // With no data, bytes is not touched and may be null.
    if (count > 0)
        std::memcpy(wire.msg().data + kAddressSize, bytes, size_t(count));
    return wire.exchange(-1);
}
}

int Controller::Dive_StartBoot() { return bootExchange(wire_, kCmdStartBoot, kStartBootTimeout); }

int Controller::Dive_ExitBoot() { return bootExchange(wire_, kCmdExitBoot, kExitBootTimeout); }

int Controller::Dive_FlashErase(uint32_t address, uint32_t length)
{
    // Start address first, then the number of bytes, both 32 bits.
    wire_.begin(kCmdFlashErase, 8);
    wire_.putU32(0, address);
    wire_.putU32(4, length);
    return wire_.exchange(-1);
}

int Controller::Dive_FlashWrite(uint32_t address, int count, const uint8_t *bytes)
{
    return sendBlock(wire_, kCmdFlashWrite, address, count, bytes);
}

int Controller::Dive_FlashVerify(uint32_t address, int count, const uint8_t *bytes)
{
    return sendBlock(wire_, kCmdFlashVerify, address, count, bytes);
}

int Controller::Dive_FlashRead(uint32_t address, int count, uint8_t *destination)
{
    // The reply carries no address, so a read can use the full 1024 bytes where a write stops at
    // 1020.
    if (count < 0 || count > kProtoMaxData)
        return 1;
    wire_.begin(kCmdFlashRead, 8);
    wire_.putU32(0, address);
    wire_.putU32(4, uint32_t(count));
    if (wire_.talk() != 0)
        return -1;
    // Checked before the copy, so destination receives either the whole block or nothing.
    if (!wire_.replyLength(count))
        return -2;
    if (count > 0)
        std::memcpy(destination, wire_.msg().data, size_t(count));
    return 0;
}

int Controller::Dive_FlashEnable(std::string_view text)
{
    if (text.size() > size_t(kProtoMaxData))
        return 1;
    // Unlike sendBlock, no address goes in front, so the text starts at byte 0 and may fill the
    // whole payload.
    wire_.begin(kCmdFlashVerify, uint16_t(text.size()));
    if (!text.empty())
        std::memcpy(wire_.msg().data, text.data(), text.size());
    return wire_.exchange(-1);
}
