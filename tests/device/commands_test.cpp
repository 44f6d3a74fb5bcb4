// Every controller command against the simulator over loopback TCP: the exact
// request bytes, the decoding of crafted replies, wrong reply lengths, failed
// exchanges and the argument checks that keep a request from going out.
#include "device/commands.h"
#include "device/controller.h"

#include "link/link.h"
#include "support/popup_script.h"
#include "support/serial_sim.h"
#include "support/tcp_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// Calls Controller methods against the simulator and compares the bytes sent, the values decoded
// and the results returned. The table in cases() is walked by three tests: with the expected
// reply, with a reply of the wrong length and with a failed exchange. Calls in these tests write
// into an Outputs object filled with a marker, so comparing it with an earlier copy reveals a
// stray write. Further tests cover refused arguments, repeated requests, error lists longer than
// the caller's array and the longer waits of the boot commands. Test data comes from pattern(),
// which turns a size and a seed into repeatable bytes.
Bytes pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    // Seed 1 gives 1, 8, 15 and so on, modulo 256. The step is odd, so a value returns only after
    // 256 bytes, and data shifted by less than that does not compare equal.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// Takes the characters without a terminating zero, as the payloads carry them.
Bytes text(const std::string &s) { return {s.begin(), s.end()}; }

// The left operand is taken by value, so appending changes a copy and the shared constants such as
// kFlashBlock stay as they are.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Everything a command may write, filled with a marker before each call so that
// an untouched variable is recognised byte for byte.
struct Outputs {
    Outputs()
    {
        // Covers the padding between members as well, which assigning the members one by one would
        // leave undefined. It relies on every member being plain data.
        std::memset(static_cast<void *>(this), 0xA5, sizeof *this);
        count = 40;
    }
    // Byte for byte, padding included, so that == sees every byte a command could write.
    Outputs(const Outputs &other) { std::memcpy(static_cast<void *>(this), &other, sizeof *this); }
    // Compares bits, not values, so even a float is seen as changed only when its bytes differ.
    bool operator==(const Outputs &other) const { return std::memcmp(this, &other, sizeof *this) == 0; }

    float f;
    int a, b, c, d, e, g;
    char text[32];
    uint8_t clock[kClockRecordSize];
    SettingsRecord settings;
    FactoryRecord factory;
    int32_t errors[40];
    // Goes in as the room in errors and comes back as the number of codes stored, hence the start
    // value 40.
    int count;
    uint8_t flash[1024];
};

// Copies sizeof(Record) bytes without checking, so the vector must hold at least that many.
template <typename Record>
Record recordOf(const Bytes &bytes)
{
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

const Bytes kSettingsBytes = pattern(kSettingsRecordSize, 1);
const Bytes kFactoryBytes = pattern(kFactoryRecordSize, 3);
const Bytes kFlashBlock = pattern(kFlashBlockMax, 5);

// One call with everything expected of it. The same row serves the three table tests, so its reply
// must be valid on its own and its call must not depend on another row.
struct Case {
    const char *name;
    std::function<int(Controller &, Outputs &)> call;
    uint16_t cmd;
    Bytes request;                         // payload the controller must receive
    Bytes reply;                           // payload it answers with
    int result;                            // result for that reply
    // Left empty for commands that return no data; it must be tested before the call, since
    // calling an empty std::function throws.
    std::function<void(const Outputs &)> check;
    // Differs between commands: 1 for many, 2 for the two record writes, -1 for the boot and flash
    // commands and several factory ones.
    int failed;                            // result of a failed exchange
    // Rows without it are skipped by the wrong-length test, and wrongResult then means nothing.
    std::optional<Bytes> wrongReply = {};  // a reply of the wrong length ...
    int wrongResult = 0;                   // ... and its result
};

const std::vector<Case> &cases()
{
    // Built on the first call, which happens inside a test, so the byte vectors defined above are
    // already filled when the rows copy them. Numbers travel low byte first: Beep cuts 9000 to
    // 5000, which is 0x1388 and goes out as 0x88, 0x13. GetRuntime reads the last four of its
    // eight reply bytes, 0x10, 0x0E, 0, 0, as 3600. SetClock sends 2021 as 21 and starts with the
    // date, while the GetClock record starts with the seconds.
    static const std::vector<Case> table{
        {"ReadSettings", [](Controller &ctl, Outputs &o) { return ctl.Dive_ReadSettings(o.settings); }, 0x0101, {}, kSettingsBytes, 0,
         [](const Outputs &o) { EXPECT_EQ(std::memcmp(&o.settings, kSettingsBytes.data(), kSettingsRecordSize), 0); },
         1, pattern(231, 1), 3},
        {"WriteSettings", [](Controller &ctl, Outputs &) { return ctl.Dive_WriteSettings(recordOf<SettingsRecord>(kSettingsBytes)); },
         0x0100, kSettingsBytes, {}, 0, {}, 2},
        {"ReadFactorySettings", [](Controller &ctl, Outputs &o) { return ctl.Dive_ReadFactorySettings(o.factory); }, 0x0600, {},
         kFactoryBytes, 0,
         [](const Outputs &o) { EXPECT_EQ(std::memcmp(&o.factory, kFactoryBytes.data(), kFactoryRecordSize), 0); },
         1, pattern(41, 3), 3},
        {"WriteFactorySettings", [](Controller &ctl, Outputs &) { return ctl.Dive_WriteFactorySettings(recordOf<FactoryRecord>(kFactoryBytes)); },
         0x0601, kFactoryBytes, {}, 0, {}, 2},
        {"SetToFactory", [](Controller &ctl, Outputs &) { return ctl.Dive_SetToFactory(); }, 0x040C, {}, {}, 0, {}, 1},
        {"GetHWver", [](Controller &ctl, Outputs &o) { return ctl.Dive_GetHWver(o.text, sizeof o.text); }, 0x0002, {}, text("HW3.1"), 0,
         [](const Outputs &o) { EXPECT_STREQ(o.text, "HW3.1"); }, 1},
        {"SetHWver", [](Controller &ctl, Outputs &) { return ctl.Dive_SetHWver(2, 0x0103); }, 0x010D, {0x02, 0x00, 0x03, 0x01}, {}, 0, {}, 1},
        {"GetMAC", [](Controller &ctl, Outputs &o) { return ctl.Dive_GetMAC(o.text, sizeof o.text); }, 0x010F, {},
         {0x02, 0x54, 0x52, 0x4A, 0x00, 0x1F}, 0, [](const Outputs &o) { EXPECT_STREQ(o.text, "02:54:52:4A:00:1F"); },
         1, Bytes{0x02, 0x54, 0x52, 0x4A, 0x00}, 3},
        {"SetMAC", [](Controller &ctl, Outputs &) { return ctl.Dive_SetMAC("02:54:52:4a:0:1F"); }, 0x010E,
         {0x02, 0x54, 0x52, 0x4A, 0x00, 0x1F}, {}, 0, {}, 1},
        {"GetErrorList", [](Controller &ctl, Outputs &o) { return ctl.Dive_GetErrorList(o.errors, o.count, 0); }, 0x000F, {0x00},
         {0x01, 0x00, 0x8B, 0xFF, 0x02, 0x00, 0x86, 0xFF, 0x78, 0x56, 0x34, 0x12}, 0,
         [](const Outputs &o) {
             // Twelve reply bytes make three codes of four bytes. The assertion leaves the lambda
             // when the count differs, before entries that were not filled are read.
             ASSERT_EQ(o.count, 3);
             // The stored code is signed and negative here; the cast lets it be compared with the
             // unsigned literal. The bytes 01 00 8B FF read low byte first give 0xFF8B0001.
             EXPECT_EQ(uint32_t(o.errors[0]), 0xFF8B0001u);
             EXPECT_EQ(uint32_t(o.errors[1]), 0xFF860002u);
             EXPECT_EQ(o.errors[2], 0x12345678);
         },
         1},
        {"GetClock", [](Controller &ctl, Outputs &o) { return ctl.Dive_GetClock(o.clock); }, 0x0406, {}, {9, 5, 14, 3, 3, 21}, 0,
         [](const Outputs &o) { EXPECT_EQ(Bytes(o.clock, o.clock + 6), (Bytes{9, 5, 14, 3, 3, 21})); }, 1,
         Bytes{9, 5, 14, 3, 3, 21, 0}, 3},
        {"SetClock", [](Controller &ctl, Outputs &) { return ctl.Dive_SetClock(3, 3, 2021, 14, 5, 9); }, 0x0407,
         {0x03, 0x03, 0x15, 0x0E, 0x05, 0x09}, {}, 0, {}, 1},
        {"GetUserLevel", [](Controller &ctl, Outputs &o) { return ctl.Dive_GetUserLevel(o.a); }, 0x0408, {}, {2}, 0,
         [](const Outputs &o) { EXPECT_EQ(o.a, 2); }, 1, Bytes{}, 3},
        {"ReadPressure", [](Controller &ctl, Outputs &o) { return ctl.Dive_ReadPressure(o.f); }, 0x0200, {}, {0x00, 0x00, 0x48, 0x41}, 0,
         [](const Outputs &o) { EXPECT_EQ(o.f, 12.5f); }, 1, Bytes{0x00, 0x48, 0x41}, 2},
        {"ReadAdc", [](Controller &ctl, Outputs &o) { return ctl.Dive_ReadAdc(o.a, o.b, o.c, o.d); }, 0x0201, {},
         {0x34, 0x12, 0xFE, 0xFF, 0x10, 0x00, 0x20, 0x00}, 0,
         [](const Outputs &o) {
             EXPECT_EQ(o.a, 0x1234);  // sensor
             // The bytes FE FF are 0xFFFE, read as a signed 16-bit number.
             EXPECT_EQ(o.b, -2);      // current
             // The reply carries temperature before battery, but the arguments take them the other
             // way round; swapping either order would exchange the two values.
             EXPECT_EQ(o.c, 0x20);    // battery, the last value
             EXPECT_EQ(o.d, 0x10);    // temperature
         },
         1, pattern(7, 0), 2},
        {"ReadSystemState", [](Controller &ctl, Outputs &o) { return ctl.Dive_ReadSystemState(o.a); }, 0x0300, {}, {3}, 0,
         [](const Outputs &o) { EXPECT_EQ(o.a, 3); }, 1, Bytes{3, 0}, 2},
        {"ReadIoState", [](Controller &ctl, Outputs &o) { return ctl.Dive_ReadIoState(o.a, o.b, o.c, o.d, o.e, o.g); }, 0x0301, {},
         {0xFF, 0xFF, 0xFF, 0x0F, 0x40, 0x1F, 0x04, 0x81}, 0,
         [](const Outputs &o) {
             // The first two bytes FF FF are signed, giving -1 instead of 65535.
             EXPECT_EQ(o.a, -1);    // encoder
             EXPECT_EQ(o.b, 4095);  // analogue output
             EXPECT_EQ(o.c, 64);    // key
             EXPECT_EQ(o.d, 31);    // outputs
             EXPECT_EQ(o.e, 4);     // diagnosis
             // The byte 0x81 is taken as unsigned; a signed reading would give -127.
             EXPECT_EQ(o.g, 129);   // inputs
         },
         1, pattern(9, 0), 2},
        {"ReadSetpoint", [](Controller &ctl, Outputs &o) { return ctl.Dive_ReadSetpoint(o.f); }, 0x0302, {}, {0x00, 0x00, 0x50, 0xC0}, 0,
         [](const Outputs &o) { EXPECT_EQ(o.f, -3.25f); }, 1, Bytes{0x00, 0x00, 0x50, 0xC0, 0x00}, 2},
        {"SetMode", [](Controller &ctl, Outputs &) { return ctl.Dive_SetMode(5); }, 0x0400, {0x05}, {}, 0, {}, 1},
        {"SetOutputs", [](Controller &ctl, Outputs &) { return ctl.Dive_SetOutputs(31, 255); }, 0x0401, {0x1F, 0xFF}, {}, 0, {}, 1},
        {"SetOutputsMaskLowByte", [](Controller &ctl, Outputs &) { return ctl.Dive_SetOutputs(0x104, 4); }, 0x0401, {0x04, 0x04}, {}, 0,
         {}, 1},
        {"SendKeyPress", [](Controller &ctl, Outputs &) { return ctl.Dive_SendKeyPress(128); }, 0x0402, {0x80}, {}, 0, {}, 1},
        {"SetDAC", [](Controller &ctl, Outputs &) { return ctl.Dive_SetDAC(4095); }, 0x0403, {0xFF, 0x0F}, {}, 0, {}, 1},
        {"Beep", [](Controller &ctl, Outputs &) { return ctl.Dive_Beep(250); }, 0x0404, {0xFA, 0x00}, {}, 0, {}, 1},
        {"BeepCutAt5000", [](Controller &ctl, Outputs &) { return ctl.Dive_Beep(9000); }, 0x0404, {0x88, 0x13}, {}, 0, {}, 1},
        {"BeepNegative", [](Controller &ctl, Outputs &) { return ctl.Dive_Beep(-2); }, 0x0404, {0xFE, 0xFF}, {}, 0, {}, 1},
        {"SetLcdBacklight", [](Controller &ctl, Outputs &) { return ctl.Dive_SetLcdBacklight(75); }, 0x0405, {0x4B}, {}, 0, {}, 1},
        {"SetSetpoint", [](Controller &ctl, Outputs &) { return ctl.Dive_SetSetpoint(-10, 1); }, 0x040A, {0xF6, 0xFF, 0x01}, {}, 0, {}, 1},
        {"SetpointToActual", [](Controller &ctl, Outputs &) { return ctl.Dive_SetpointToActual(); }, 0x040B, {}, {}, 0, {}, 1},
        {"Reset", [](Controller &ctl, Outputs &) { return ctl.Dive_Reset(); }, 0xFFFF, {}, {}, 0, {}, 1},
        {"DeletePasswords", [](Controller &ctl, Outputs &) { return ctl.Dive_DeletePasswords(); }, 0x0602, {}, {}, 0, {}, -1},
        {"GetRuntime", [](Controller &ctl, Outputs &o) { return ctl.Dive_GetRuntime(o.a); }, 0x0603, {},
         {0xAA, 0xBB, 0xCC, 0xDD, 0x10, 0x0E, 0x00, 0x00}, 0, [](const Outputs &o) { EXPECT_EQ(o.a, 3600); }, -1,
         Bytes{0x10, 0x0E, 0x00, 0x00}, 3},
        {"SetRuntime", [](Controller &ctl, Outputs &) { return ctl.Dive_SetRuntime(3600); }, 0x0604, {0x10, 0x0E, 0x00, 0x00}, {}, 0, {},
         -1},
        {"FactEnabled", [](Controller &ctl, Outputs &o) { return ctl.Dive_FactEnabled(o.a); }, 0x060E, {}, {1}, 0,
         [](const Outputs &o) { EXPECT_EQ(o.a, 1); }, -1, Bytes{}, 3},
        {"FactEnable", [](Controller &ctl, Outputs &) { return ctl.Dive_FactEnable(0xBEEF); }, 0x060F, {0xEF, 0xBE}, {1}, 0, {}, -1,
         Bytes{1, 1}, 3},
        {"StartBoot", [](Controller &ctl, Outputs &) { return ctl.Dive_StartBoot(); }, 0xFF00, {}, {1, 7}, 1, {}, -1},
        {"StartBootEmptyReply", [](Controller &ctl, Outputs &) { return ctl.Dive_StartBoot(); }, 0xFF00, {}, {}, kBootEmptyReply, {}, -1},
        {"ExitBoot", [](Controller &ctl, Outputs &) { return ctl.Dive_ExitBoot(); }, 0xFF06, {}, {0}, 0, {}, -1},
        {"FlashErase", [](Controller &ctl, Outputs &) { return ctl.Dive_FlashErase(0x08020000, 0x4000); }, 0xFF01,
         {0x00, 0x00, 0x02, 0x08, 0x00, 0x40, 0x00, 0x00}, {}, 0, {}, -1},
        {"FlashWrite1020", [](Controller &ctl, Outputs &) { return ctl.Dive_FlashWrite(0x08020100, kFlashBlockMax, kFlashBlock.data()); },
         0xFF02, Bytes{0x00, 0x01, 0x02, 0x08} + kFlashBlock, {}, 0, {}, -1},
        {"FlashVerify", [](Controller &ctl, Outputs &) { return ctl.Dive_FlashVerify(0x081FFF00, 256, kFlashBlock.data()); }, 0xFF03,
         Bytes{0x00, 0xFF, 0x1F, 0x08} + Bytes(kFlashBlock.begin(), kFlashBlock.begin() + 256), {}, 0, {}, -1},
        {"FlashRead", [](Controller &ctl, Outputs &o) { return ctl.Dive_FlashRead(0x08020000, 16, o.flash); }, 0xFF04,
         {0x00, 0x00, 0x02, 0x08, 0x10, 0x00, 0x00, 0x00}, pattern(16, 9), 0,
         [](const Outputs &o) { EXPECT_EQ(Bytes(o.flash, o.flash + 16), pattern(16, 9)); }, -1, pattern(15, 9), -2},
        {"FlashEnable", [](Controller &ctl, Outputs &) { return ctl.Dive_FlashEnable("unlock"); }, 0xFF03, text("unlock"), {}, 0, {}, -1},
    };
    return table;
}

// The request as it must appear on the wire, without its CRC.
Bytes requestFrame(uint16_t cmd, const Bytes &payload)
{
    // The length counts the payload alone, low byte first: 1024 bytes, a four-byte address with
    // 1020 bytes of data, appear as 0x00, 0x04.
    const size_t len = payload.size();
    return Bytes{0x02, 16, 0, uint8_t(cmd), uint8_t(cmd >> 8), uint8_t(len), uint8_t(len >> 8)} + payload;
}

class CommandsTest : public TcpSimTest {
protected:
    void SetUp() override
    {
        TcpSimTest::SetUp();
        // Connects the fixture's own link, the one the controller below was built on.
        connectLink(link);
    }

    // Must be declared before controller, which is initialised from it; members are built in this
    // order and destroyed in reverse.
    Link link;
    Controller controller{link};

    Bytes lastRequestWithoutCrc() const
    {
        const auto requests = sim->requests();
        // With no request received the result is empty, so the comparison in the test fails
        // instead of reading past the end.
        if (requests.empty())
            return {};
        const Bytes &frame = requests.back();
        // A frame shorter than the CRC is returned whole, because end() - 2 would lie before its
        // beginning.
        return frame.size() < 2 ? frame : Bytes(frame.begin(), frame.end() - 2);
    }
};

TEST_F(CommandsTest, RequestBytesAndDecodedReply)
{
    PopupScript noPopups;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        sim->clearRequests();
        sim->setReplyOverride(c.cmd, c.reply);
        Outputs o;
        EXPECT_EQ(c.call(controller, o), c.result);
        // Exactly one request shows that a good reply is accepted at the first attempt.
        EXPECT_EQ(sim->requestCount(), 1);
        EXPECT_EQ(lastRequestWithoutCrc(), requestFrame(c.cmd, c.request));
        if (c.check)
            c.check(o);
        // Several rows share a command code, such as the three Beep rows, so an override must not
        // outlive its row.
        sim->clearReplyOverrides();
    }
}

TEST_F(CommandsTest, WrongReplyLengthLeavesTheCallersVariables)
{
    PopupScript noPopups;
    for (const Case &c : cases()) {
        if (!c.wrongReply)
            continue;
        SCOPED_TRACE(c.name);
        sim->setReplyOverride(c.cmd, *c.wrongReply);
        Outputs o;
        // Taken before the call, with the marker still in place and count at 40.
        const Outputs before = o;
        EXPECT_EQ(c.call(controller, o), c.wrongResult);
        // The length has to be checked before decoding starts: a value written from a short reply
        // would show here, even if the result is right.
        EXPECT_TRUE(o == before);
        sim->clearReplyOverrides();
    }
}

TEST_F(CommandsTest, FailedExchangeGivesTheFailureValue)
{
    // A failed exchange normally asks whether to exit, which FailedExchangeOffersToExit tests;
    // here the rows run under QuietMode without a popup script.
    const QuietMode quiet(link);
    SimFaults faults;
    faults.fault = ReplyFault::WrongSource;
    sim->setFaults(faults);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // The payload is the valid one of the row, so the failure comes from the exchange and not
        // from decoding.
        sim->setReplyOverride(c.cmd, c.reply);
        Outputs o;
        const Outputs before = o;
        EXPECT_EQ(c.call(controller, o), c.failed);
        EXPECT_TRUE(o == before);
        sim->clearReplyOverrides();
    }
}

TEST_F(CommandsTest, FailedExchangeOffersToExit)
{
    PopupScript script;
    // One question is expected for the whole call, although the request goes out several times.
    script.expectConfirm("Error", "Communication error - EXIT program?", false);
    SimFaults faults;
    faults.errorReplyCmd = 0x0200;
    faults.errorCode = 9;
    sim->setFaults(faults);
    float pressure = 7;
    EXPECT_EQ(controller.Dive_ReadPressure(pressure), 1);
    // The start value 7 must survive, so a caller keeps its old pressure when the read fails.
    EXPECT_EQ(pressure, 7);
    // The request is sent three times in all before the call gives up.
    EXPECT_EQ(sim->requestCount(), 3);
}

TEST_F(CommandsTest, ResetAnsweredWithTheErrorCodeCountsAsDone)
{
    PopupScript noPopups;
    SimFaults faults;
    faults.errorReplyCmd = 0xFFFF;
    faults.errorCode = 3;
    sim->setFaults(faults);
    // The same kind of error reply makes Dive_ReadPressure return 1 after a question. For the
    // reset it counts as success and no dialog appears; a reply from the wrong source still gives
    // 1, as the Reset row states.
    EXPECT_EQ(controller.Dive_Reset(), 0);
}

TEST_F(CommandsTest, ArgumentChecksSendNothing)
{
    PopupScript noPopups;
    // Larger than the refused 1021 bytes, so a call that wrongly went ahead would still read valid
    // memory and fail only on its result.
    const Bytes block(1024, 0x11);
    uint8_t destination[1024];
    struct Check {
        const char *name;
        std::function<int()> call;
        int result;
    };
    // Mostly the first values outside a limit; cases() holds accepted ones such as 255 for
    // SetOutputs and 128 for SendKeyPress. Writing and verifying stop at 1020 bytes because the
    // address takes four more of the payload, whereas reading is refused at 1025. A MAC needs
    // exactly six hexadecimal groups up to FF, but a group may have a single digit, as the SetMAC
    // row in cases() shows.
    const Check checks[] = {
        {"SetOutputs 256", [this] { return controller.Dive_SetOutputs(31, 256); }, -1},
        {"SetOutputs -1", [this] { return controller.Dive_SetOutputs(31, -1); }, -1},
        {"SendKeyPress 0", [this] { return controller.Dive_SendKeyPress(0); }, -1},
        {"SendKeyPress 129", [this] { return controller.Dive_SendKeyPress(129); }, -1},
        {"SetDAC -1", [this] { return controller.Dive_SetDAC(-1); }, -1},
        {"SetDAC 65536", [this] { return controller.Dive_SetDAC(65536); }, -1},
        {"SetLcdBacklight -1", [this] { return controller.Dive_SetLcdBacklight(-1); }, -1},
        {"SetLcdBacklight 101", [this] { return controller.Dive_SetLcdBacklight(101); }, -1},
        {"FlashWrite 1021", [&] { return controller.Dive_FlashWrite(0x08020000, 1021, block.data()); }, 1},
        {"FlashWrite -1", [&] { return controller.Dive_FlashWrite(0x08020000, -1, block.data()); }, 1},
        {"FlashVerify 1021", [&] { return controller.Dive_FlashVerify(0x08020000, 1021, block.data()); }, 1},
        {"FlashRead 1025", [&] { return controller.Dive_FlashRead(0x08020000, 1025, destination); }, 1},
        {"FlashEnable 1025", [this] { return controller.Dive_FlashEnable(std::string(1025, 'x')); }, 1},
        {"SetMAC five groups", [this] { return controller.Dive_SetMAC("02:54:52:4A:00"); }, kMacBadText},
        {"SetMAC group above FF", [this] { return controller.Dive_SetMAC("02:54:52:4A:00:100"); }, kMacBadText},
        {"SetMAC not hexadecimal", [this] { return controller.Dive_SetMAC("02:54:52:4A:00:1G"); }, kMacBadText},
        {"SetMAC empty group", [this] { return controller.Dive_SetMAC("02::52:4A:00:1F"); }, kMacBadText},
        {"SetMAC seven groups", [this] { return controller.Dive_SetMAC("02:54:52:4A:00:1F:00"); }, kMacBadText},
        {"SetMAC empty", [this] { return controller.Dive_SetMAC(""); }, kMacBadText},
    };
    for (const Check &check : checks) {
        SCOPED_TRACE(check.name);
        EXPECT_EQ(check.call(), check.result);
    }
    // Counted once after all the calls, so a single request from any of them fails the test.
    EXPECT_EQ(sim->requestCount(), 0);
}

TEST_F(CommandsTest, ErrorListIsCutToTheRoom)
{
    PopupScript noPopups;
    struct ListCase {
        size_t replyBytes;
        int result;
        int count;
    };
    // 200 bytes are 50 codes, of which 40 fit: the result is -1, yet those 40 are kept. 160 bytes
    // fill the array exactly. Of 6 bytes one code is stored and the two left over are dropped. An
    // empty reply is a valid, empty list.
    for (const ListCase &c : {ListCase{200, -1, 40}, ListCase{160, 0, 40}, ListCase{6, 0, 1}, ListCase{0, 0, 0}}) {
        SCOPED_TRACE(c.replyBytes);
        const Bytes reply = pattern(c.replyBytes, 2);
        sim->setReplyOverride(0x000F, reply);
        Outputs o;
        const Outputs before = o;
        EXPECT_EQ(controller.Dive_GetErrorList(o.errors, o.count, 0), c.result);
        EXPECT_EQ(o.count, c.count);
        // Skipped for an empty list, whose reply.data() may be null.
        if (c.count > 0)
            EXPECT_EQ(std::memcmp(o.errors, reply.data(), size_t(c.count) * 4), 0);
        // Nothing beyond the whole codes received is written.
        EXPECT_EQ(std::memcmp(o.errors + c.count, before.errors + c.count, (40 - size_t(c.count)) * 4), 0);
    }
}

TEST_F(CommandsTest, FactoryUnlockRefused)
{
    PopupScript script;
    script.expectMessage("Error", "Enable factory settins failed!");
    // The exchange itself succeeds; the byte 0 in the reply is the refusal. The FactEnable row
    // answers 1 and gets result 0, so 4 stands apart from the failed exchange's -1.
    sim->setReplyOverride(0x060F, {0});
    EXPECT_EQ(controller.Dive_FactEnable(1234), 4);
}

// Over a serial link the boot commands set the reply time-out before they ask:
// a reply 1.2 s late arrives in time for Dive_StartBoot only, one 0.6 s late
// also for Dive_ExitBoot, while the link's 0.5 s would miss both.
class BootTimeoutTest : public SerialSimTest {};

TEST_F(BootTimeoutTest, BootCommandsWaitLongerOverSerial)
{
    PopupScript noPopups;
    openLink(3, 0.5);
    sim->setReplyOverride(0xFF00, {1});
    sim->setReplyOverride(0xFF06, {1});
    SimFaults faults;
    faults.replyDelay = 0.6;
    sim->setFaults(faults);
    EXPECT_EQ(Controller(link).Dive_ExitBoot(), 1);
    faults.replyDelay = 1.2;
    sim->setFaults(faults);
    EXPECT_EQ(Controller(link).Dive_StartBoot(), 1);
    EXPECT_EQ(sim->requestCount(), 2);
}
}
