#pragma once

#include "device/access.h"
#include "device/command_wire.h"
#include "device/commands.h"
#include "device/log_files.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "device/version.h"

// The controller at the other end of one link: every command, and the opening
// and closing of its line, on that link alone. Each command means what its free
// function of the same name documents; the free functions are the same commands
// on the program's current link, for its views. Cheap to make: it holds only the
// link, which its owner keeps alive.
class Controller {
public:
    explicit Controller(Link &link) : wire_(link) {}

    Link &link() const { return wire_.link(); }

    // Records, information, measurement, control, factory service, boot loader (device/commands.h)
    int Dive_ReadSettings(SettingsRecord &record);
    int Dive_WriteSettings(SettingsRecord record);
    int Dive_ReadFactorySettings(FactoryRecord &record);
    int Dive_WriteFactorySettings(FactoryRecord record);
    int Dive_SetToFactory();
    int Dive_GetHWver(char *text, size_t size);
    int Dive_SetHWver(int major, int minor);
    int Dive_GetMAC(char *text, size_t size);
    int Dive_SetMAC(std::string_view text);
    int Dive_GetErrorList(int32_t *entries, int &count, int selector);
    int Dive_GetClock(uint8_t *clock);
    int Dive_SetClock(int day, int month, int year, int hour, int minute, int second);
    int Dive_GetUserLevel(int &level);
    int Dive_ReadPressure(float &pressure);
    int Dive_ReadAdc(int &sensor, int &current, int &battery, int &temperature);
    int Dive_ReadSystemState(int &state);
    int Dive_ReadIoState(int &encoder, int &dac, int &key, int &outputs, int &diagnosis, int &inputs);
    int Dive_ReadSetpoint(float &setpoint);
    int Dive_SetMode(int mode);
    int Dive_SetOutputs(int mask, int states);
    int Dive_SendKeyPress(int key);
    int Dive_SetDAC(int value);
    int Dive_Beep(int duration);
    int Dive_SetLcdBacklight(int percent);
    int Dive_SetSetpoint(int value, int flag);
    int Dive_SetpointToActual();
    int Dive_Reset();
    int Dive_DeletePasswords();
    int Dive_GetRuntime(int &seconds);
    int Dive_SetRuntime(int seconds);
    int Dive_FactEnabled(int &state);
    int Dive_FactEnable(int code);
    int Dive_StartBoot();
    int Dive_ExitBoot();
    int Dive_FlashErase(uint32_t address, uint32_t length);
    int Dive_FlashWrite(uint32_t address, int count, const uint8_t *bytes);
    int Dive_FlashVerify(uint32_t address, int count, const uint8_t *bytes);
    int Dive_FlashRead(uint32_t address, int count, uint8_t *destination);
    int Dive_FlashEnable(std::string_view text);

    // Access levels (device/access.h)
    int Dive_SetPassword(uint32_t code, int &level);
    int Dive_SetAdmin(int requested);

    // Log files (device/log_files.h)
    int Dive_GetLogList(uint32_t *list, int max);
    int Dive_GetLogInfo(uint32_t number, LogHeader &header);
    int Dive_GetLogFile(LogHeader header, uint32_t number, int32_t length, const std::string &path, const LogProgress &progress = {});
    int Dive_DeleteLogFile(const uint32_t *numbers, int count);

    // Opening and closing a serial line (device/serial_open.h)
    int Dive_InitRS232(int port, int probes);
    int Dive_InitRS232Device(const std::string &device, int probes, int port = 1);
    int Dive_CloseRS232();

    // Opening and closing a TCP connection (device/tcp_open.h)
    int Dive_InitTCP(const char *server, unsigned port, int attempts, double pause = 0);
    TcpServerAddress Dive_TcpServer();
    void Dive_CloseTCP();

    // Identity and version texts (device/version.h)
    int Dive_ReadVersion(char *text, size_t size);

private:
    CommandWire wire_;
};
