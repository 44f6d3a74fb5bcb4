/*
 * Turns one decoded request into one reply. handleSimCommand finds the command's rule in a fixed
 * table, checks payload length, running program, access level and factory unlock in that order,
 * and then calls the rule's handler. Handlers read payload bytes without testing the length, so
 * they depend on the table entry that admits them. Those that work with the vacuum model call
 * device.update() first, so that they act on the present state and not on that of the previous
 * request. Failures travel as ordinary replies made by simErrorReply. Nothing here locks: the
 * caller must hold the device for the whole call.
 */
#include "commands.h"

#include "device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

using Bytes = std::vector<uint8_t>;
using Handler = SimReply (*)(SimDevice &, const SimFrame &);

// The request payload lengths a command takes: min to max, in whole units.
struct Length {
    size_t min = 0;
    size_t max = 0;
    // The payload size must be a multiple of this; 1 accepts any size from min to max.
    size_t unit = 1;
};

constexpr Length exactly(size_t count) { return {count, count, 1}; }

// The program that must be running for the command: the boot loader commands that touch flash are
// refused in the application, and most others in the boot loader.
enum class Runs { Application, BootLoader, Both };

// A table entry that gives only a handler and a length gets the defaults: application only, no
// access level, no factory unlock.
struct CommandRule {
    Handler handler;
    Length length = {};
    Runs runs = Runs::Application;
    int level = 0;          // access level the command needs
    bool unlock = false;    // needs the factory unlock
};

// Four bytes go out per number, so this many still fit in one reply payload.
constexpr size_t kMaxLogNumbers = kSimMaxPayload / 4;
constexpr size_t kMaxErrorCodes = kSimMaxPayload / 4;
constexpr uint8_t kMaxBacklight = 100;
constexpr int kLevelUser = 1;
constexpr int kLevelAdmin = 2;
// The version text that still allows setHardwareVersion to write; it must match the "%u.%u" form
// used there.
constexpr const char *kUnsetHardwareVersion = "0.0";

// ---- payload helpers

uint16_t get16(const Bytes &bytes, size_t at)
{
    // Low byte first: 0x34 0x12 gives 0x1234. The caller must make sure that at + 1 is inside the
    // payload.
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t get32(const Bytes &bytes, size_t at)
{
    // Each byte is widened to uint32_t before the shift, since a plain byte would become a signed
    // int and 0x80 << 24 would not fit in it.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void put16(Bytes &bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

void put32(Bytes &bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

Bytes textBytes(const std::string &text)
{
    // The text goes out without a terminating zero, its length being that of the payload, and is
    // cut at the largest payload a frame can carry.
    return {text.begin(), text.begin() + std::ptrdiff_t(std::min(text.size(), kSimMaxPayload))};
}

Bytes floatBytes(float value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);   // the host is little-endian, as the wire
    return bytes;
}

template <typename Record>
Bytes recordBytes(const Record &record)
{
    // The record goes out exactly as it lies in memory, so the layout of the struct is the wire
    // format; a field added or moved changes the protocol.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    return {bytes, bytes + sizeof record};
}

template <typename Record>
Record recordFrom(const Bytes &bytes)
{
    Record record;
    // Reads sizeof record bytes whatever the payload holds. The table's exactly(sizeof(...))
    // entries keep a shorter payload from getting here. Copying also avoids reading the record
    // from an address that is not aligned for it.
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

SimReply answer(const SimFrame &request, Bytes payload = {})
{
    // A successful reply repeats the command number of the request, with an empty payload unless
    // the handler gives one.
    return {request.cmd, std::move(payload)};
}

SimReply flashAnswer(const SimFrame &request, SimFlash::Result result)
{
    // Has no default case, so a compiler that warns about unhandled enum values can point out a
    // new Result; the return after the switch covers values outside the enum.
    switch (result) {
    case SimFlash::Result::Ok:
        return answer(request);
    case SimFlash::Result::OutsideWindow:
        return simErrorReply(kSimBadArgument);
    case SimFlash::Result::NotErased:
        return simErrorReply(kSimNotErased);
    case SimFlash::Result::Differs:
        return simErrorReply(kSimVerifyFailed);
    }
    return simErrorReply(kSimBadArgument);
}

// ---- identity and versions

SimReply readNotice(SimDevice &device, const SimFrame &request) { return answer(request, textBytes(device.notice)); }
SimReply readIdentity(SimDevice &device, const SimFrame &request) { return answer(request, textBytes(device.identity)); }
SimReply readHardwareVersion(SimDevice &device, const SimFrame &request) { return answer(request, textBytes(device.hardwareVersion)); }
SimReply readSoftwareVersion(SimDevice &device, const SimFrame &request) { return answer(request, textBytes(device.softwareVersion)); }
SimReply readBootVersion(SimDevice &device, const SimFrame &request) { return answer(request, textBytes(device.bootVersion)); }

SimReply readErrorList(SimDevice &device, const SimFrame &request)
{
    Bytes payload;
    // Codes beyond the limit are left out of the reply. Negative codes keep their bits through the
    // cast, so -1 goes out as FF FF FF FF.
    for (size_t i = 0; i < std::min(device.errors.size(), kMaxErrorCodes); ++i)
        put32(payload, uint32_t(device.errors[i]));
    return answer(request, payload);
}

SimReply readMac(SimDevice &device, const SimFrame &request)
{
    return answer(request, Bytes(device.mac.begin(), device.mac.end()));
}

SimReply setMac(SimDevice &device, const SimFrame &request)
{
    // Tested before the copy, so a refused request leaves the address as it was. An address that
    // macSet still counts as unset can be written again.
    if (device.macSet())
        return simErrorReply(kSimAlreadySet);
    std::copy(request.payload.begin(), request.payload.end(), device.mac.begin());
    return answer(request);
}

SimReply setHardwareVersion(SimDevice &device, const SimFrame &request)
{
    if (device.hardwareVersion != kUnsetHardwareVersion)
        return simErrorReply(kSimAlreadySet);
    // Two 16-bit numbers give at most "65535.65535", 11 characters and the terminator, so 16 is
    // enough. The payload 02 00 01 00 becomes "2.1"; 0 and 0 give "0.0", which leaves the version
    // writable.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u", unsigned(get16(request.payload, 0)), unsigned(get16(request.payload, 2)));
    device.hardwareVersion = text;
    return answer(request);
}

// ---- records

SimReply readSettings(SimDevice &device, const SimFrame &request)
{
    return answer(request, recordBytes(device.records.settings()));
}

SimReply writeSettings(SimDevice &device, const SimFrame &request)
{
    // Log samples due up to now are taken before the settings change, because measuredPressure
    // reads the calibration from them; otherwise past samples would be computed with the new
    // calibration.
    device.update();
    device.records.writeSettings(recordFrom<SettingsRecord>(request.payload));
    return answer(request);
}

SimReply setToFactory(SimDevice &device, const SimFrame &request)
{
    // As in writeSettings, samples already due must be taken with the calibration that is about to
    // be replaced.
    device.update();
    device.records.resetSettingsToFactory();
    return answer(request);
}

SimReply readFactory(SimDevice &device, const SimFrame &request)
{
    return answer(request, recordBytes(device.records.factory()));
}

SimReply writeFactory(SimDevice &device, const SimFrame &request)
{
    device.records.writeFactory(recordFrom<FactoryRecord>(request.payload));
    return answer(request);
}

// ---- measurement

SimReply readPressure(SimDevice &device, const SimFrame &request)
{
    device.update();
    return answer(request, floatBytes(float(device.measuredPressure())));
}

// Sensor counts, motor current (mA), temperature (0.1 °C) and the clock battery (mV).
SimReply readAdc(SimDevice &device, const SimFrame &request)
{
    device.update();
    SimVacuum &vacuum = device.vacuum;
    const bool motor = (vacuum.outputs() & kOutMotor) != 0;
    // Running current rises with speed: at a speed of 50 it is 420 + 225 = 645 mA before noise,
    // against 35 mA with the motor off.
    const double current = (motor ? 420 + 4.5 * vacuum.speed() : 35) + vacuum.noise(3);
    // In tenths of a degree, 312 is 31.2 °C with the motor on and 254 is 25.4 °C with it off. The
    // value jumps between the two; no warming up is modelled.
    const double temperature = (motor ? 312 : 254) + vacuum.noise(0.6);
    const double battery = 3012 + vacuum.noise(2);
    Bytes payload;
    // Four 16-bit values, 8 bytes in all, in the order sensor, current, temperature, battery. The
    // sensor value is a fresh noisy reading, so two requests at the same moment may differ.
    put16(payload, converterCounts(vacuum.noisySensorRaw()));
    put16(payload, uint16_t(std::lround(current)));
    put16(payload, uint16_t(std::lround(temperature)));
    put16(payload, uint16_t(std::lround(battery)));
    return answer(request, payload);
}

SimReply readSystemState(SimDevice &device, const SimFrame &request)
{
    device.update();
    return answer(request, {uint8_t(device.vacuum.mode())});
}

SimReply readIoState(SimDevice &device, const SimFrame &request)
{
    device.update();
    const SimVacuum &vacuum = device.vacuum;
    // The reply is 8 bytes: encoder and DAC as 16-bit values, then one byte each for key, outputs,
    // diagnosis and inputs. A negative encoder value would go out in two's complement.
    Bytes payload;
    put16(payload, uint16_t(vacuum.encoder()));
    put16(payload, vacuum.dac());
    payload.push_back(vacuum.keyCode());
    payload.push_back(vacuum.outputs());
    payload.push_back(0);   // output diagnosis: no output is faulty
    payload.push_back(device.inputs);
    return answer(request, payload);
}

SimReply readSetpoint(SimDevice &device, const SimFrame &request)
{
    device.update();
    return answer(request, floatBytes(device.vacuum.setpoint()));
}

// ---- operation

// Manual pumping is what the live view's Pmin button starts without asking for a
// level, so it needs none; the other modes need the user level.
int levelToStart(int mode)
{
    // Modes not named here, unknown ones included, fall through to the user level. A caller below
    // that level therefore gets access denied for an unknown mode, and a bad argument only once
    // the level suffices.
    if (mode == kModeIdle || mode == kModeManual)
        return 0;
    return mode == kModeCalLow || mode == kModeCalHigh ? kLevelAdmin : kLevelUser;
}

bool recorded(int mode)
{
    // Relies on the modes that are logged having consecutive values from kModeManual to
    // kModeCleaning; a new mode placed between them is recorded too.
    return mode >= kModeManual && mode <= kModeCleaning;
}

SimReply setMode(SimDevice &device, const SimFrame &request)
{
    const double now = device.update();
    const int mode = request.payload[0];
    if (device.access.level() < levelToStart(mode))
        return simErrorReply(kSimAccessDenied);
    // The mode is started before the log is touched, so a refused mode leaves a running recording
    // going.
    if (!device.vacuum.startMode(mode))
        return simErrorReply(kSimBadArgument);
    // A change of mode closes the current log even if the new mode is the same as the old one, so
    // each recorded start gets a recording of its own.
    device.logs.stopRecording();
    if (recorded(mode))
        device.logs.startRecording(uint8_t(mode), device.calendar.read(now), now);
    // The first update ran before the recording existed; this one takes a sample that is due right
    // at the start, without waiting for the next request.
    device.update();
    return answer(request);
}

SimReply setOutputs(SimDevice &device, const SimFrame &request)
{
    device.update();
    device.vacuum.setOutputs(request.payload[0], request.payload[1]);
    return answer(request);
}

SimReply keyPress(SimDevice &device, const SimFrame &request)
{
    // Key code 0 is refused before the model is touched.
    if (request.payload[0] == 0)
        return simErrorReply(kSimBadArgument);
    device.update();
    device.vacuum.pressKey(request.payload[0]);
    return answer(request);
}

SimReply setDac(SimDevice &device, const SimFrame &request)
{
    device.update();
    device.vacuum.setDac(get16(request.payload, 0));
    return answer(request);
}

SimReply beep(SimDevice &device, const SimFrame &request)
{
    device.lastBeep = get16(request.payload, 0);
    return answer(request);
}

SimReply setBacklight(SimDevice &device, const SimFrame &request)
{
    // The value is unsigned, so only the upper end needs a test: 0 to 100 are taken, 101 and above
    // refused.
    if (request.payload[0] > kMaxBacklight)
        return simErrorReply(kSimBadArgument);
    device.backlight = request.payload[0];
    return answer(request);
}

SimReply readClock(SimDevice &device, const SimFrame &request)
{
    const SimClockBytes bytes = device.calendar.read(device.update());
    // The access part is given the same bytes that go out in the reply. Reading the calendar a
    // second time could give it a different second from the one the caller sees.
    device.access.noteClockReported(bytes);
    return answer(request, Bytes(bytes.begin(), bytes.end()));
}

SimReply setClock(SimDevice &device, const SimFrame &request)
{
    SimClockBytes bytes;
    // The copy has no bound of its own; the table admits exactly the six bytes that the array
    // holds.
    std::copy(request.payload.begin(), request.payload.end(), bytes.begin());
    if (!device.calendar.set(bytes, device.update()))
        return simErrorReply(kSimBadArgument);
    return answer(request);
}

SimReply readUserLevel(SimDevice &device, const SimFrame &request)
{
    return answer(request, {uint8_t(device.access.level())});
}

// Five bytes (code, requested level) or four (code only); a right code grants its level either way.
SimReply setPassword(SimDevice &device, const SimFrame &request)
{
    // The outcome of the password check is the reply's single payload byte, so a wrong code does
    // not produce an error reply here. The time from update() is what the check has for its delay.
    return answer(request, {device.access.presentPassword(get32(request.payload, 0), device.update())});
}

SimReply setSetpoint(SimDevice &device, const SimFrame &request)
{
    // The 16 bits are taken as signed: 9C FF is 0xFF9C, which is -100.
    const auto value = int16_t(get16(request.payload, 0));
    const uint8_t flag = request.payload[2];
    // Only 0 and 1 are accepted, so another value is reported as a bad argument and not silently
    // read as false.
    if (flag > 1)
        return simErrorReply(kSimBadArgument);
    device.update();
    if (!device.vacuum.changeSetpoint(value, flag == 1))
        return simErrorReply(kSimWrongState);
    return answer(request);
}

SimReply setpointToActual(SimDevice &device, const SimFrame &request)
{
    device.update();
    // The setpoint is taken from a new noisy reading, so it can differ slightly from the pressure
    // the caller read last.
    if (!device.vacuum.setpointToActual(device.measuredPressure()))
        return simErrorReply(kSimWrongState);
    return answer(request);
}

// ---- log files

SimReply logList(SimDevice &device, const SimFrame &request)
{
    device.update();
    Bytes payload;
    const std::vector<uint32_t> numbers = device.logs.numbers();
    // The list has no paging: numbers past the limit are dropped from the reply, and the caller is
    // not told.
    for (size_t i = 0; i < std::min(numbers.size(), kMaxLogNumbers); ++i)
        put32(payload, numbers[i]);
    return answer(request, payload);
}

SimReply logInfo(SimDevice &device, const SimFrame &request)
{
    device.update();
    const auto header = device.logs.header(get32(request.payload, 0));
    if (!header)
        return simErrorReply(kSimNoSuchLog);
    return answer(request, Bytes(header->begin(), header->end()));
}

SimReply logData(SimDevice &device, const SimFrame &request)
{
    // The request holds three 32-bit values, at bytes 0, 4 and 8. The third, the count, is checked
    // first so that the data fetched cannot outgrow a reply frame.
    const uint32_t count = get32(request.payload, 8);
    if (count > kSimMaxPayload)
        return simErrorReply(kSimBadArgument);
    device.update();
    auto data = device.logs.data(get32(request.payload, 0), get32(request.payload, 4), count);
    if (!data)
        return simErrorReply(kSimNoSuchLog);
    return answer(request, std::move(*data));
}

SimReply logDelete(SimDevice &device, const SimFrame &request)
{
    device.update();
    // The table admits only whole groups of four bytes and at least one of them, so get32 never
    // reads past the end. The reply is the same whatever the removals did.
    for (size_t at = 0; at < request.payload.size(); at += 4)
        device.logs.remove(get32(request.payload, at));
    return answer(request);
}

// ---- factory service

SimReply deletePasswords(SimDevice &device, const SimFrame &request)
{
    device.access.clearPasswordDelay();
    return answer(request);
}

SimReply readRuntime(SimDevice &device, const SimFrame &request)
{
    const int64_t seconds = device.operatingSeconds(device.update());
    // Four zero bytes come before the seconds, so the reply is 8 bytes long and the value starts
    // at byte 4.
    Bytes payload(4, 0);
    // Held between 0 and 2147483647, so a negative or very long running time cannot wrap into a
    // wrong one.
    put32(payload, uint32_t(std::clamp<int64_t>(seconds, 0, INT32_MAX)));
    return answer(request, payload);
}

SimReply setRuntime(SimDevice &device, const SimFrame &request)
{
    const auto seconds = int32_t(get32(request.payload, 0));
    // Stores the value that makes operatingSeconds give the requested number now, cutting the time
    // to whole seconds as it does there. Setting 1000 at time 250.7 stores 750; at time 260.2 the
    // reading is 750 + 260 = 1010.
    device.runtimeAtZero = seconds - int64_t(device.update());
    return answer(request);
}

SimReply factoryEnabled(SimDevice &device, const SimFrame &request)
{
    return answer(request, {uint8_t(device.access.factoryUnlocked() ? 1 : 0)});
}

SimReply factoryEnable(SimDevice &device, const SimFrame &request)
{
    // A wrong code is answered with 0 in a normal reply, not with an error code.
    return answer(request, {uint8_t(device.access.unlockFactory(get16(request.payload, 0)) ? 1 : 0)});
}

// ---- boot loader

// 1: already there; 0: restarting into it once this reply is out.
SimReply switchTo(SimDevice &device, const SimFrame &request, bool bootLoader)
{
    if (device.inBootLoader == bootLoader)
        return answer(request, {1});
    // The device changes over at once, before the reply is written; the restart flag only tells
    // the transport what to do after sending.
    device.restart(bootLoader);
    SimReply reply = answer(request, {0});
    reply.restart = true;
    return reply;
}

SimReply startBoot(SimDevice &device, const SimFrame &request) { return switchTo(device, request, true); }
SimReply exitBoot(SimDevice &device, const SimFrame &request) { return switchTo(device, request, false); }

// Goes to the application from either program and, unlike switchTo, restarts even when the
// application is already running.
SimReply reset(SimDevice &device, const SimFrame &request)
{
    device.restart(false);
    SimReply reply = answer(request);
    reply.restart = true;
    return reply;
}

SimReply flashErase(SimDevice &device, const SimFrame &request)
{
    return flashAnswer(request, device.flash.erase(get32(request.payload, 0), get32(request.payload, 4)));
}

SimReply flashWrite(SimDevice &device, const SimFrame &request)
{
    const Bytes &payload = request.payload;
    // The first four bytes are passed as a number and the rest as data. The table's minimum of 5
    // leaves at least one data byte and keeps size() - 4 from wrapping round.
    return flashAnswer(request, device.flash.write(get32(payload, 0), payload.data() + 4, payload.size() - 4));
}

SimReply flashVerify(SimDevice &device, const SimFrame &request)
{
    const Bytes &payload = request.payload;
    return flashAnswer(request, device.flash.verify(get32(payload, 0), payload.data() + 4, payload.size() - 4));
}

SimReply flashRead(SimDevice &device, const SimFrame &request)
{
    const uint32_t count = get32(request.payload, 4);
    // Checked before the read, so that a large count is refused without collecting bytes that no
    // reply could carry.
    if (count > kSimMaxPayload)
        return simErrorReply(kSimBadArgument);
    Bytes bytes;
    const SimFlash::Result result = device.flash.read(get32(request.payload, 0), count, bytes);
    if (result != SimFlash::Result::Ok)
        return flashAnswer(request, result);
    return answer(request, std::move(bytes));
}

// The table is built on the first call and shared by later ones. A new command needs an entry here
// whose length covers the bytes its handler reads.
const std::unordered_map<uint16_t, CommandRule> &commandTable()
{
    constexpr Length kFlashData{5, kSimMaxPayload, 1};
    static const std::unordered_map<uint16_t, CommandRule> table{
        {0x0000, {readNotice, exactly(0), Runs::Both}},
        {0x0001, {readIdentity, exactly(0), Runs::Both}},
        {0x0002, {readHardwareVersion, exactly(0), Runs::Both}},
        {0x0003, {readSoftwareVersion, exactly(0), Runs::Both}},
        {0x0004, {readBootVersion, exactly(0), Runs::Both}},
        {0x000F, {readErrorList, exactly(1)}},
        {0x0100, {writeSettings, exactly(sizeof(SettingsRecord)), Runs::Application, kLevelAdmin}},
        {0x0101, {readSettings, exactly(0)}},
        {0x010D, {setHardwareVersion, exactly(4)}},
        {0x010E, {setMac, exactly(6)}},
        {0x010F, {readMac, exactly(0), Runs::Both}},   // the network keep-alive reaches the boot loader too
        {0x0200, {readPressure, exactly(0)}},
        {0x0201, {readAdc, exactly(0)}},
        {0x0300, {readSystemState, exactly(0)}},
        {0x0301, {readIoState, exactly(0)}},
        {0x0302, {readSetpoint, exactly(0)}},
        {0x0400, {setMode, exactly(1)}},               // the level depends on the mode
        {0x0401, {setOutputs, exactly(2)}},
        {0x0402, {keyPress, exactly(1)}},
        {0x0403, {setDac, exactly(2)}},
        {0x0404, {beep, exactly(2)}},
        {0x0405, {setBacklight, exactly(1)}},
        {0x0406, {readClock, exactly(0)}},
        {0x0407, {setClock, exactly(6), Runs::Application, kLevelAdmin}},
        {0x0408, {readUserLevel, exactly(0)}},
        {0x0409, {setPassword, {4, 5, 1}}},
        {0x040A, {setSetpoint, exactly(3)}},
        {0x040B, {setpointToActual, exactly(0)}},
        {0x040C, {setToFactory, exactly(0), Runs::Application, kLevelAdmin}},
        {0x0500, {logList, exactly(0)}},
        {0x0501, {logInfo, exactly(4)}},
        {0x0502, {logData, exactly(12)}},
        {0x0503, {logDelete, {4, kSimMaxPayload, 4}}},
        {0x0600, {readFactory, exactly(0)}},
        {0x0601, {writeFactory, exactly(sizeof(FactoryRecord)), Runs::Application, 0, true}},
        {0x0602, {deletePasswords, exactly(0), Runs::Application, 0, true}},
        {0x0603, {readRuntime, exactly(0)}},
        {0x0604, {setRuntime, exactly(4), Runs::Application, 0, true}},
        {0x060E, {factoryEnabled, exactly(0)}},
        {0x060F, {factoryEnable, exactly(2)}},
        {0xFF00, {startBoot, exactly(0), Runs::Both}},
        {0xFF01, {flashErase, exactly(8), Runs::BootLoader}},
        {0xFF02, {flashWrite, kFlashData, Runs::BootLoader}},
        {0xFF03, {flashVerify, kFlashData, Runs::BootLoader}},
        {0xFF04, {flashRead, exactly(8), Runs::BootLoader}},
        {0xFF06, {exitBoot, exactly(0), Runs::Both}},
        {0xFFFF, {reset, exactly(0), Runs::Both}},
    };
    return table;
}

bool lengthFits(const Length &length, size_t size)
{
    // With {4, kSimMaxPayload, 4}, 8 bytes fit but 6 do not, since 6 % 4 is 2. For exactly(0) only
    // an empty payload passes.
    return size >= length.min && size <= length.max && size % length.unit == 0;
}

bool runsNow(Runs runs, bool inBootLoader)
{
    // For a rule bound to one program, both sides must agree: an Application rule gives false on
    // the left, which matches only while the boot loader is not running.
    return runs == Runs::Both || (runs == Runs::BootLoader) == inBootLoader;
}

} // namespace

// The code becomes four bytes, low byte first: 6 goes out as 06 00 00 00. The reset command shares
// the number 0xFFFF, but its reply has an empty payload, so the length tells the two apart.
SimReply simErrorReply(int32_t code)
{
    Bytes payload;
    put32(payload, uint32_t(code));
    return {kSimErrorCmd, payload};
}

// The order of the checks decides which error is reported when several apply: a flash command of
// the wrong length sent to the application gets kSimBadLength, not kSimWrongState. No handler runs
// until all of them pass, so a request refused here changes nothing in the device.
SimReply handleSimCommand(SimDevice &device, const SimFrame &request)
{
    const auto &table = commandTable();
    const auto entry = table.find(request.cmd);
    if (entry == table.end())
        return simErrorReply(kSimUnknownCommand);
    const CommandRule &rule = entry->second;
    if (!lengthFits(rule.length, request.payload.size()))
        return simErrorReply(kSimBadLength);
    if (!runsNow(rule.runs, device.inBootLoader))
        return simErrorReply(kSimWrongState);
    if (device.access.level() < rule.level)
        return simErrorReply(kSimAccessDenied);
    if (rule.unlock && !device.access.factoryUnlocked())
        return simErrorReply(kSimFactoryLocked);
    return rule.handler(device, request);
}
