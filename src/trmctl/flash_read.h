#pragma once

#include <cstdint>

#include <QString>

class DeviceSession;
class FirmwareUpdater;
class TerminalView;

// A piece of the controller's flash, read through its boot loader.
struct FlashRange {
    uint32_t from = 0;
    uint32_t length = 0;
};

// "flash read FILE": enters the boot loader, reads range in requests of 1024 bytes,
// writes FILE whole (Intel HEX, or the bytes themselves for a name ending in .bin)
// and brings the controller back to its application when it ran that before.
// The exit status.
int readFlash(DeviceSession &session, FirmwareUpdater &update, TerminalView &view, const QString &path,
              FlashRange range);
