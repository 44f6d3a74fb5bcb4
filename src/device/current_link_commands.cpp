// The controller's commands on the program's current link: what the views call.
#include "device/controller.h"

// Each function here builds a temporary Controller on the link that is current at the moment of
// the call, so a change of current link takes effect with the next command. Connection's header
// calls it the current link of the thread, so the calling thread matters. The call inside is to
// the member of the same name, not back to this function.
int Dive_ReadSettings(SettingsRecord &record) { return Controller(currentLink()).Dive_ReadSettings(record); }

// The record is taken by value, so the caller's copy is unaffected by the write.
int Dive_WriteSettings(SettingsRecord record) { return Controller(currentLink()).Dive_WriteSettings(record); }

int Dive_ReadFactorySettings(FactoryRecord &record)
{
    return Controller(currentLink()).Dive_ReadFactorySettings(record);
}

// Sends the whole factory record; to change one field, read the record first, alter it and write
// it back.
int Dive_WriteFactorySettings(FactoryRecord record)
{
    return Controller(currentLink()).Dive_WriteFactorySettings(record);
}

int Dive_SetToFactory() { return Controller(currentLink()).Dive_SetToFactory(); }

// Size is passed on unchecked and must be the true room at text.
int Dive_GetHWver(char *text, size_t size) { return Controller(currentLink()).Dive_GetHWver(text, size); }

int Dive_SetHWver(int major, int minor) { return Controller(currentLink()).Dive_SetHWver(major, minor); }

int Dive_GetMAC(char *text, size_t size) { return Controller(currentLink()).Dive_GetMAC(text, size); }

int Dive_SetMAC(std::string_view text) { return Controller(currentLink()).Dive_SetMAC(text); }

int Dive_GetErrorList(int32_t *entries, int &count, int selector)
{
    return Controller(currentLink()).Dive_GetErrorList(entries, count, selector);
}

// The pointer comes without a size, so the caller must provide enough room for the clock bytes;
// nothing is checked here.
int Dive_GetClock(uint8_t *clock) { return Controller(currentLink()).Dive_GetClock(clock); }

int Dive_SetClock(int day, int month, int year, int hour, int minute, int second)
{
    return Controller(currentLink()).Dive_SetClock(day, month, year, hour, minute, second);
}

int Dive_GetUserLevel(int &level) { return Controller(currentLink()).Dive_GetUserLevel(level); }

int Dive_ReadPressure(float &pressure) { return Controller(currentLink()).Dive_ReadPressure(pressure); }

// All four outputs are plain int references, so swapped arguments still compile. Battery comes
// before temperature here, the reverse of their order in the reply.
int Dive_ReadAdc(int &sensor, int &current, int &battery, int &temperature)
{
    return Controller(currentLink()).Dive_ReadAdc(sensor, current, battery, temperature);
}

int Dive_ReadSystemState(int &state) { return Controller(currentLink()).Dive_ReadSystemState(state); }

// The six outputs are filled together or not at all: on a nonzero result they keep their earlier
// values, so a view must test the result before showing them.
int Dive_ReadIoState(int &encoder, int &dac, int &key, int &outputs, int &diagnosis, int &inputs)
{
    return Controller(currentLink()).Dive_ReadIoState(encoder, dac, key, outputs, diagnosis, inputs);
}

// Reads a float, whereas Dive_SetSetpoint takes an int: passing the read value straight back would
// cut 1.5 to 1.
int Dive_ReadSetpoint(float &setpoint) { return Controller(currentLink()).Dive_ReadSetpoint(setpoint); }

int Dive_SetMode(int mode) { return Controller(currentLink()).Dive_SetMode(mode); }

int Dive_SetOutputs(int mask, int states) { return Controller(currentLink()).Dive_SetOutputs(mask, states); }

int Dive_SendKeyPress(int key) { return Controller(currentLink()).Dive_SendKeyPress(key); }

int Dive_SetDAC(int value) { return Controller(currentLink()).Dive_SetDAC(value); }

int Dive_Beep(int duration) { return Controller(currentLink()).Dive_Beep(duration); }

int Dive_SetLcdBacklight(int percent) { return Controller(currentLink()).Dive_SetLcdBacklight(percent); }

int Dive_SetSetpoint(int value, int flag) { return Controller(currentLink()).Dive_SetSetpoint(value, flag); }

int Dive_SetpointToActual() { return Controller(currentLink()).Dive_SetpointToActual(); }

int Dive_Reset() { return Controller(currentLink()).Dive_Reset(); }

int Dive_DeletePasswords() { return Controller(currentLink()).Dive_DeletePasswords(); }

int Dive_GetRuntime(int &seconds) { return Controller(currentLink()).Dive_GetRuntime(seconds); }

int Dive_SetRuntime(int seconds) { return Controller(currentLink()).Dive_SetRuntime(seconds); }

int Dive_FactEnabled(int &state) { return Controller(currentLink()).Dive_FactEnabled(state); }

int Dive_FactEnable(int code) { return Controller(currentLink()).Dive_FactEnable(code); }

int Dive_StartBoot() { return Controller(currentLink()).Dive_StartBoot(); }

int Dive_ExitBoot() { return Controller(currentLink()).Dive_ExitBoot(); }

int Dive_FlashErase(uint32_t address, uint32_t length)
{
    return Controller(currentLink()).Dive_FlashErase(address, length);
}

// Count and bytes are forwarded as they are, so bytes must really hold count bytes.
int Dive_FlashWrite(uint32_t address, int count, const uint8_t *bytes)
{
    return Controller(currentLink()).Dive_FlashWrite(address, count, bytes);
}

int Dive_FlashVerify(uint32_t address, int count, const uint8_t *bytes)
{
    return Controller(currentLink()).Dive_FlashVerify(address, count, bytes);
}

// The caller owns destination and must give it room for count bytes.
int Dive_FlashRead(uint32_t address, int count, uint8_t *destination)
{
    return Controller(currentLink()).Dive_FlashRead(address, count, destination);
}

int Dive_FlashEnable(std::string_view text) { return Controller(currentLink()).Dive_FlashEnable(text); }

int Dive_SetPassword(uint32_t code, int &level) { return Controller(currentLink()).Dive_SetPassword(code, level); }

int Dive_SetAdmin(int requested) { return Controller(currentLink()).Dive_SetAdmin(requested); }

// Returns the number of entries stored, or -1 when the exchange failed. Max limits the list: a
// reply of 10 bytes with max 50 gives 2 entries, the odd 2 bytes being ignored, and a negative max
// gives 0.
int Dive_GetLogList(uint32_t *list, int max) { return Controller(currentLink()).Dive_GetLogList(list, max); }

// The header is copied before its checksum is compared, so a bad checksum leaves the header
// overwritten; a short reply or wrong marker leaves it alone.
int Dive_GetLogInfo(uint32_t number, LogHeader &header)
{
    return Controller(currentLink()).Dive_GetLogInfo(number, header);
}

// Progress may be empty, as it is tested before each call. It runs inside this call, first with 0
// and then after each block that was written. A failure during the download leaves the partial
// file at path.
int Dive_GetLogFile(LogHeader header, uint32_t number, int32_t length, const std::string &path,
                    const LogProgress &progress)
{
    return Controller(currentLink()).Dive_GetLogFile(header, number, length, path, progress);
}

// A count below 0 or too large for one message gives -1 before anything is sent; the list is not
// split over several messages.
int Dive_DeleteLogFile(const uint32_t *numbers, int count)
{
    return Controller(currentLink()).Dive_DeleteLogFile(numbers, count);
}

int Dive_InitRS232(int port, int probes) { return Controller(currentLink()).Dive_InitRS232(port, probes); }

// Port comes last here, unlike in Dive_InitRS232, where it is first; both are int, so mixing it up
// with probes goes unnoticed by the compiler.
int Dive_InitRS232Device(const std::string &device, int probes, int port)
{
    return Controller(currentLink()).Dive_InitRS232Device(device, probes, port);
}

int Dive_CloseRS232() { return Controller(currentLink()).Dive_CloseRS232(); }

// Pause is always passed on explicitly, so the default of the member function plays no part in
// this path.
int Dive_InitTCP(const char *server, unsigned port, int attempts, double pause)
{
    return Controller(currentLink()).Dive_InitTCP(server, port, attempts, pause);
}

TcpServerAddress Dive_TcpServer() { return Controller(currentLink()).Dive_TcpServer(); }

// Dive_SearchUdp calls this one before it searches, so a search ends the TCP connection of the
// current link.
void Dive_CloseTCP() { return Controller(currentLink()).Dive_CloseTCP(); }

int Dive_ReadVersion(char *text, size_t size) { return Controller(currentLink()).Dive_ReadVersion(text, size); }
