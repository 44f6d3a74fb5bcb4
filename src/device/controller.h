#pragma once

#include "device/access.h"
#include "device/command_wire.h"
#include "device/commands.h"
#include "device/log_files.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"

// The controller at the other end of one link: every command, and the opening
// and closing of its line, on that link alone. Each command performs its
// exchanges on its link's record (dest 16, source 0) and returns 0 on success. A
// failed exchange gives the command's exchange-failure value, a reply of the
// wrong length its length-failure value; in both cases nothing of the caller's is
// written. Argument checks that fail return before anything is sent. Cheap to
// make: it holds only the link, which its owner keeps alive.
class Controller {
public:
    explicit Controller(Link &link) : wire_(link) {}

    Link &link() const { return wire_.link(); }

    // Records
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

    // Device information
    // Hardware version text, cut to fit size bytes including the terminator. 1 exchange failed.
    int Dive_GetHWver(char *text, size_t size);
    // Sends major and minor, 16 bits each. 1 exchange failed.
    int Dive_SetHWver(int major, int minor);
    // MAC address as text, cut to fit size bytes. 1 exchange failed, 3 reply not 6 bytes.
    int Dive_GetMAC(char *text, size_t size);
    // The text is six hexadecimal groups 0..FF separated by colons ("02:54:52:4A:00:1F").
    // 1 exchange failed; kMacBadText when the text does not give six such groups.
    int Dive_SetMAC(std::string_view text);
    // Reads the controller's error codes into entries, which has room for count codes;
    // count becomes the number of whole codes received (at most the room).
    // 1 exchange failed (count unchanged); -1 the list was longer than the room and is cut.
    int Dive_GetErrorList(int32_t *entries, int &count, int selector);
    // The clock as it sends it, kClockRecordSize bytes. 1 exchange failed, 3 reply not 6 bytes.
    int Dive_GetClock(uint8_t *clock);
    // Year as given; only its last two digits are sent. 1 exchange failed.
    int Dive_SetClock(int day, int month, int year, int hour, int minute, int second);
    // Current access level: 0 none, 1 user, 2 admin. 1 exchange failed, 3 reply not 1 byte.
    int Dive_GetUserLevel(int &level);

    // Measurement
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

    // Control. Each: 1 exchange failed.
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

    // Factory service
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

    // Boot loader and flash
    // The first byte of the reply: 1 already in the requested mode, 0 restarting into it;
    // -1 exchange failed; kBootEmptyReply when the reply carries no byte at all.
    int Dive_StartBoot();
    int Dive_ExitBoot();
    // Each flash command: -1 exchange failed.
    int Dive_FlashErase(uint32_t address, uint32_t length);
    // 1 when count is outside 0..1020 (nothing sent).
    int Dive_FlashWrite(uint32_t address, int count, const uint8_t *bytes);
    int Dive_FlashVerify(uint32_t address, int count, const uint8_t *bytes);
    // Reads count bytes into destination. 1 when count is outside 0..1024 (nothing
    // sent), -2 reply not count bytes.
    int Dive_FlashRead(uint32_t address, int count, uint8_t *destination);
    // Sends text (no terminator) under the flash verify code; 1 when it is longer than 1024 bytes.
    int Dive_FlashEnable(std::string_view text);

    // Access levels (device/access.h)
    // Presents a four-digit code to the controller. The code goes out transformed
    // (code * multiplier + addend, 32-bit), with the constants of the site
    // configuration ("password/TransformMultiplier", "password/TransformAddend").
    // Profile 1.22 sends the requested level from level as well; profile 1.15 sends
    // only the code. The granted level replaces level.
    // 0 sent and answered; 1 exchange failed; 3 reply not 1 byte;
    // kPasswordNotConfigured when a transform constant is missing (reported with an
    // error box, nothing sent).
    int Dive_SetPassword(uint32_t code, int &level);
    // Obtains at least the requested level from the controller, asking the user for
    // the password when the current level is lower. 0 granted; 1 no password entered;
    // 2 the controller's password delay is active; 3 wrong password. Profile 1.15:
    // 0 granted, 1 refused. Every refusal has been reported with an error box.
    int Dive_SetAdmin(int requested);

    // Log files (device/log_files.h)
    // Copies up to max file numbers into list, in the controller's order; returns
    // how many, or -1.
    int Dive_GetLogList(uint32_t *list, int max);
    // 0 with the header copied; kLogBadMarker (nothing copied), kLogBadCrc (copied
    // all the same), kLogShortReply when the reply is shorter than 32 bytes (nothing copied;
    // a longer one gives its first 32), -1.
    int Dive_GetLogInfo(uint32_t number, LogHeader &header);
    // Downloads the sample data of file number, length bytes of it in 512-byte
    // blocks, into the text log file at path, which is replaced only by a whole file.
    // 0 when every whole sample is written. kLogOldType or kLogNewType after the refusal
    // of its type (nothing written), -1 when the file cannot be created (reported) or an
    // exchange failed. A download that stops part-way reports where it stopped; after a
    // bad sample or block (kLogBadMarker, kLogBadCrc, kLogShortReply) the file holds the
    // samples before it, after -1 or kLogFileError the target is as it was. A cancelled
    // link stops it without a report.
    int Dive_GetLogFile(LogHeader header, uint32_t number, int32_t length, const std::string &path,
                        const LogProgress &progress = {});
    // 0, or -1 (also, with nothing sent, when count numbers do not fit one request).
    // The reply is not examined.
    int Dive_DeleteLogFile(const uint32_t *numbers, int count);

    // Opening and closing a serial line (device/serial_open.h)
    // Opens port (1..250, or 0 to search for a controller) at 38400 8N1
    // and probes the controller; the identity request is tried up to probes times
    // first on a port given by number. 0 = link ready (its line is that port);
    // -1 = port number outside 0..250; -2 = the search found no controller; -3 = the
    // port could not be opened; 1 = the final version probe failed. On every failure
    // no line is open on the link.
    // The search tries ports 1..19, then the USB and ACM adapters present under the
    // numbers from 20 on: where ports 1..19 are the built-in ones (/dev/ttyS*), an
    // adapter is never among them.
    int Dive_InitRS232(int port, int probes);
    // The same for the device at path (38400 8N1, probed as a port given by number):
    // 0, -3 or 1 as above. The line goes by port number port (1..250), whatever device
    // that number stands for otherwise; links opened by path side by side never touch
    // each other.
    int Dive_InitRS232Device(const std::string &device, int probes, int port = 1);
    // Closes the serial link, if one is open. Returns 0.
    int Dive_CloseRS232();

    // Opening and closing a TCP connection (device/tcp_open.h)
    // Connects to server:port with up to attempts tries; a server written "NAME:PORT"
    // or "[IPv6]:PORT" brings its own port (clamped to 1..60) and asks
    // for the controller's identity. 0 = link ready; -1 = no connection;
    // -2 = connected but not answered (the connection is closed again).
    // With a pause (seconds), each failed try but the last lasts at least that long.
    int Dive_InitTCP(const char *server, unsigned port, int attempts, double pause = 0);
    // Server and port the link was last opened to by Dive_InitTCP, for opening it again.
    TcpServerAddress Dive_TcpServer();
    // Closes the TCP link if it is up.
    void Dive_CloseTCP();

    // Identity and version texts (device/version.h)
    // Asks the controller for its identity, software, hardware and boot loader
    // versions and its notice text, and writes them into text as
    // "<identity> SV<software> HV<hardware> BV<boot loader>\n(c) <notice>",
    // cut to fit size bytes including the terminator.
    // 0 = all five answered; 2 = the identity request failed; 3 = a later request
    // failed (text holds what was gathered so far).
    int Dive_ReadVersion(char *text, size_t size);

private:
    CommandWire wire_;
};
