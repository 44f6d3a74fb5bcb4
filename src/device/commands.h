#pragma once

#include "device/records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The codes and limits of the controller's commands; the commands themselves are
// the methods of Controller (device/controller.h).

// Command codes.
enum DiveCommand : uint16_t {
    kCmdReadNotice = 0x0000,
    kCmdReadIdentity = 0x0001,
    kCmdReadHardwareVersion = 0x0002,
    kCmdReadSoftwareVersion = 0x0003,
    kCmdReadBootVersion = 0x0004,
    kCmdReadErrorList = 0x000F,
    kCmdWriteSettings = 0x0100,
    kCmdReadSettings = 0x0101,
    kCmdSetHardwareVersion = 0x010D,
    kCmdSetMac = 0x010E,
    kCmdReadMac = 0x010F,
    kCmdReadPressure = 0x0200,
    kCmdReadAdc = 0x0201,
    kCmdReadSystemState = 0x0300,
    kCmdReadIoState = 0x0301,
    kCmdReadSetpoint = 0x0302,
    kCmdSetMode = 0x0400,
    kCmdSetOutputs = 0x0401,
    kCmdKeyPress = 0x0402,
    kCmdSetDac = 0x0403,
    kCmdBeep = 0x0404,
    kCmdSetBacklight = 0x0405,
    kCmdReadClock = 0x0406,
    kCmdSetClock = 0x0407,
    kCmdReadUserLevel = 0x0408,
    kCmdSetPassword = 0x0409,
    kCmdSetSetpoint = 0x040A,
    kCmdSetpointToActual = 0x040B,
    kCmdSetToFactory = 0x040C,
    kCmdReadFactory = 0x0600,
    kCmdWriteFactory = 0x0601,
    kCmdDeletePasswords = 0x0602,
    kCmdReadRuntime = 0x0603,
    kCmdSetRuntime = 0x0604,
    kCmdFactoryEnabled = 0x060E,
    kCmdFactoryEnable = 0x060F,
    kCmdStartBoot = 0xFF00,
    kCmdFlashErase = 0xFF01,
    kCmdFlashWrite = 0xFF02,
    kCmdFlashVerify = 0xFF03,
    kCmdFlashRead = 0xFF04,
    kCmdExitBoot = 0xFF06,
    kCmdReset = 0xFFFF,
};

// Result of an argument check that failed (nothing was sent).
constexpr int kDiveBadArgument = -1;

// "XX:XX:XX:XX:XX:XX" plus terminator.
inline constexpr size_t kMacTextSize = 18;
// Dive_SetMAC: the text does not give six groups.
inline constexpr int kMacBadText = 2;
// The controller's clock as it sends it: 6 bytes.
inline constexpr size_t kClockRecordSize = 6;

// Serial reply time-outs the boot commands set before their exchange.
inline constexpr double kStartBootTimeout = 3.0;
inline constexpr double kExitBootTimeout = 0.75;
// Largest data block of one flash write or verify request (plus its 4-byte address).
inline constexpr int kFlashBlockMax = 1020;
// Dive_StartBoot, Dive_ExitBoot: the reply carries no byte at all.
inline constexpr int kBootEmptyReply = 2;
