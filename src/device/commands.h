#pragma once

#include "device/records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The controller's commands. Each is a method of Controller (device/controller.h),
// on the link it is bound to; the free functions here are the same commands on
// the program's current link. Each performs one exchange on its link's record
// (dest 16, source 0) and returns 0 on success. A failed exchange gives the
// function's exchange-failure value, a reply of the wrong length its
// length-failure value; in both cases nothing of the caller's is written.
// Argument checks that fail return before anything is sent. The identity and
// version texts are read by Dive_ReadVersion (device/version.h), the access
// level is obtained by Dive_SetAdmin (device/access.h).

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

// --- Records ------------------------------------------------------------------
// 1 exchange failed, 3 reply not 232 bytes.
int Dive_ReadSettings(SettingsRecord &record);
// 2 exchange failed.
int Dive_WriteSettings(SettingsRecord record);
// 1 exchange failed, 3 reply not 40 bytes.
int Dive_ReadFactorySettings(FactoryRecord &record);
// 2 exchange failed.
int Dive_WriteFactorySettings(FactoryRecord record);
// Resets the controller's settings to its factory defaults. 1 exchange failed.
int Dive_SetToFactory();

// --- Device information ------------------------------------------------------
// Hardware version text, cut to fit size bytes including the terminator. 1 exchange failed.
int Dive_GetHWver(char *text, size_t size);
// Sends major and minor, 16 bits each. 1 exchange failed.
int Dive_SetHWver(int major, int minor);
// "XX:XX:XX:XX:XX:XX" plus terminator.
inline constexpr size_t kMacTextSize = 18;
// MAC address as text, cut to fit size bytes. 1 exchange failed, 3 reply not 6 bytes.
int Dive_GetMAC(char *text, size_t size);
// The text is six hexadecimal groups 0..FF separated by colons ("02:54:52:4A:00:1F").
// 1 exchange failed; kMacBadText when the text does not give six such groups.
inline constexpr int kMacBadText = 2;
int Dive_SetMAC(std::string_view text);
// Reads the controller's error codes into entries, which has room for count codes;
// count becomes the number of whole codes received (at most the room).
// 1 exchange failed (count unchanged); -1 the list was longer than the room and is cut.
int Dive_GetErrorList(int32_t *entries, int &count, int selector);
// The controller's clock as it sends it: 6 bytes.
inline constexpr size_t kClockRecordSize = 6;
// 1 exchange failed, 3 reply not 6 bytes.
int Dive_GetClock(uint8_t *clock);
// Year as given; only its last two digits are sent. 1 exchange failed.
int Dive_SetClock(int day, int month, int year, int hour, int minute, int second);
// Current access level: 0 none, 1 user, 2 admin. 1 exchange failed, 3 reply not 1 byte.
int Dive_GetUserLevel(int &level);

// --- Measurement -------------------------------------------------------------
// mbar. 1 exchange failed, 2 reply not 4 bytes.
int Dive_ReadPressure(float &pressure);
// Raw analogue readings. 1 exchange failed, 2 reply not 8 bytes.
int Dive_ReadAdc(int &sensor, int &current, int &battery, int &temperature);
// 0 when no mode is active. 1 exchange failed, 2 reply not 1 byte.
int Dive_ReadSystemState(int &state);
// 1 exchange failed, 2 reply not 8 bytes.
int Dive_ReadIoState(int &encoder, int &dac, int &key, int &outputs, int &diagnosis, int &inputs);
// mbar. 1 exchange failed, 2 reply not 4 bytes.
int Dive_ReadSetpoint(float &setpoint);

// --- Control -----------------------------------------------------------------
// Each: 1 exchange failed.
int Dive_SetMode(int mode);
// Sets the outputs selected by mask (low 8 bits) to states; -1 when states is outside 0..255.
int Dive_SetOutputs(int mask, int states);
// -1 when key is outside 1..128.
int Dive_SendKeyPress(int key);
// -1 when value is outside 0..65535.
int Dive_SetDAC(int value);
// Duration above 5000 is sent as 5000.
int Dive_Beep(int duration);
// -1 when percent is outside 0..100.
int Dive_SetLcdBacklight(int percent);
int Dive_SetSetpoint(int value, int flag);
int Dive_SetpointToActual();
int Dive_Reset();

// --- Factory service ---------------------------------------------------------
// -1 exchange failed.
int Dive_DeletePasswords();
// Operating time in seconds. -1 exchange failed, 3 reply not 8 bytes.
int Dive_GetRuntime(int &seconds);
// -1 exchange failed.
int Dive_SetRuntime(int seconds);
// -1 exchange failed, 3 reply not 1 byte.
int Dive_FactEnabled(int &state);
// Unlocks factory access with code. -1 exchange failed, 3 reply not 1 byte,
// 4 refused (after the error box "Enable factory settins failed!").
int Dive_FactEnable(int code);

// --- Boot loader and flash -----------------------------------------------------
// Serial reply time-outs the boot commands set before their exchange.
inline constexpr double kStartBootTimeout = 3.0;
inline constexpr double kExitBootTimeout = 0.75;
// Largest data block of one flash write or verify request (plus its 4-byte address).
inline constexpr int kFlashBlockMax = 1020;
// The first byte of the reply: 1 already in the requested mode, 0 restarting into it;
// -1 exchange failed; kBootEmptyReply when the reply carries no byte at all.
inline constexpr int kBootEmptyReply = 2;
int Dive_StartBoot();
int Dive_ExitBoot();
// Each: -1 exchange failed.
int Dive_FlashErase(uint32_t address, uint32_t length);
// 1 when count is outside 0..1020 (nothing sent).
int Dive_FlashWrite(uint32_t address, int count, const uint8_t *bytes);
int Dive_FlashVerify(uint32_t address, int count, const uint8_t *bytes);
// Reads count bytes into destination. 1 when count is outside 0..1024 (nothing
// sent), -2 reply not count bytes.
int Dive_FlashRead(uint32_t address, int count, uint8_t *destination);
// Sends text (no terminator) under the flash verify code; 1 when it is longer than 1024 bytes.
int Dive_FlashEnable(std::string_view text);
