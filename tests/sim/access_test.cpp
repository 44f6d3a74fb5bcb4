// Access levels granted by passwords, the delay after wrong ones, the factory
// unlock and the values that can be written only once.
#include "device_records.h"

#include "sim_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace simtest;

struct ProtectedCase {
    uint16_t cmd;
    Bytes payload;
    int level;   // needed
};

std::vector<ProtectedCase> protectedCases()
{
    const SettingsRecord settings = SimRecords::defaultSettings();
    const auto *bytes = reinterpret_cast<const uint8_t *>(&settings);
    // Modes 0 to 7 come first, then the settings, the clock and 0x040C. The settings are the
    // defaults, copied byte for byte into the payload, so the local record may go out of scope.
    return {
        {0x0400, {0}, 0},
        {0x0400, {1}, 0},
        {0x0400, {2}, 1},
        {0x0400, {3}, 1},
        {0x0400, {4}, 1},
        {0x0400, {5}, 1},
        {0x0400, {6}, 2},
        {0x0400, {7}, 2},
        {0x0100, Bytes(bytes, bytes + sizeof settings), 2},
        {0x0407, {1, 1, 26, 0, 0, 0}, 2},
        {0x040C, {}, 2},
    };
}

class SimAccessLevels : public SimDeviceTest {
protected:
    // Runs the whole table at the current level. A command within the level echoes its own code;
    // one above it gets error 4. Checking both sides also catches a level that opens too much.
    void expectAllowedUpTo(int level)
    {
        for (const ProtectedCase &c : protectedCases()) {
            const auto reply = talk(c.cmd, c.payload);
            if (c.level <= level) {
                EXPECT_EQ(reply->cmd, c.cmd) << "command " << std::hex << c.cmd << " at level " << level;
            } else {
                EXPECT_EQ(errorCode(reply), 4) << "command " << std::hex << c.cmd << " at level " << level;
            }
        }
    }

    // Returns the one byte the controller answers to a password: the level held afterwards, or 255
    // while the delay runs. It is no verdict on this code, since a wrong one sent at level 1 still
    // answers 1.
    Bytes present(uint32_t code, uint8_t level = 1)
    {
        return talk(0x0409, le32(transformedCode(code)) + Bytes{level})->payload;
    }
};

TEST_F(SimAccessLevels, ProtectedCommandsNeedTheirLevel)
{
    // The levels are tried in rising order, because a level once granted stays for the commands
    // that follow.
    expectAllowedUpTo(0);
    grant(1);
    EXPECT_EQ(talk(0x0408)->payload, Bytes{1});
    expectAllowedUpTo(1);
    grant(2);
    EXPECT_EQ(talk(0x0408)->payload, Bytes{2});
    expectAllowedUpTo(2);
}

// The administrator's code grants level 2 whatever the request names; the
// user's code grants level 1 even when level 2 was asked for.
TEST_F(SimAccessLevels, EachCodeGrantsItsOwnLevel)
{
    // The third line shows that a level is not lowered: the user's code arrives at level 2 and the
    // answer stays 2.
    EXPECT_EQ(present(1234, 2), Bytes{1});
    EXPECT_EQ(present(5678, 1), Bytes{2});
    EXPECT_EQ(present(1234, 1), Bytes{2});
}

TEST_F(SimAccessLevels, FourByteRequestOfTheOlderProgram)
{
    // The request may end after the code, without the byte that names a level.
    EXPECT_EQ(talk(0x0409, le32(transformedCode(1234)))->payload, Bytes{1});
}

TEST_F(SimAccessLevels, WrongPasswordsStartTheDelay)
{
    EXPECT_EQ(present(1111), Bytes{0});
    EXPECT_EQ(present(1235), Bytes{0});
    // The third wrong code in a row starts the delay and is itself answered with 255. The right
    // code is then refused as well, still at 9 s, and accepted at 10.5 s.
    EXPECT_EQ(present(4321), Bytes{255});
    EXPECT_EQ(present(1234), Bytes{255});
    sim->advanceClock(9);
    EXPECT_EQ(present(1234), Bytes{255});
    sim->advanceClock(1.5);
    EXPECT_EQ(present(1234), Bytes{1});
}

TEST_F(SimAccessLevels, ARightCodeStartsTheCountAgain)
{
    EXPECT_EQ(present(1111), Bytes{0});
    EXPECT_EQ(present(1111), Bytes{0});
    // Two wrong codes are on the count when the right one clears it. Three more are needed
    // afterwards for 255, and the first two of those answer with the level held, 1.
    EXPECT_EQ(present(1234), Bytes{1});
    EXPECT_EQ(present(1111), Bytes{1});
    EXPECT_EQ(present(1111), Bytes{1});
    EXPECT_EQ(present(1111), Bytes{255});
}

TEST_F(SimAccessLevels, DelayAndTriesAreOptions)
{
    SimOptions options = defaultOptions();
    options.wrongPasswordsBeforeDelay = 1;
    options.passwordDelay = 100;
    startSim(options);
    // With one try allowed the first wrong code already starts the delay. It still holds at 99 s
    // and is over at 101 s.
    EXPECT_EQ(present(1111), Bytes{255});
    sim->advanceClock(99);
    EXPECT_EQ(present(1234), Bytes{255});
    sim->advanceClock(2);
    EXPECT_EQ(present(1234), Bytes{1});
}

TEST_F(SimAccessLevels, NoTransformConfiguredGrantsNothing)
{
    // Without the transform the controller recognizes neither code. Two attempts stay below the
    // three that would start the delay, so both answer 0.
    startSim(defaultOptions(), {.transform = false});
    EXPECT_EQ(present(1234), Bytes{0});
    EXPECT_EQ(present(5678, 2), Bytes{0});
    EXPECT_EQ(errorCode(talk(0x0400, {2})), 4);
}

TEST_F(SimAccessLevels, OtherCodesAsOptions)
{
    SimOptions options = defaultOptions();
    // The code counts as a number: 42 matches the option 0042.
    options.userCode = "0042";
    options.adminCode = "9999";
    startSim(options);
    EXPECT_EQ(present(1234), Bytes{0});
    EXPECT_EQ(present(42), Bytes{1});
    EXPECT_EQ(present(9999, 2), Bytes{2});
}

// ---- factory unlock

struct UnlockCase {
    const char *name;
    bool saltConfigured;
    bool clockRead;
    int clockReadsAfter;      // further clock reports after the one the code is built from
    std::string salt;         // the code is built with it
    bool accepted;
};

class SimFactoryUnlock : public SimDeviceTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(SimFactoryUnlock, AcceptsOnlyTheCodeOfTheLastReportedClockAndTheSalt)
{
    const UnlockCase &c = GetParam();
    startSim(defaultOptions(), {.salt = c.saltConfigured});
    // Six bytes in place of a clock report, the same length as the reply to 0x0406, for the case
    // in which no clock was ever reported.
    Bytes clock = bytesOf("TRM440");
    if (c.clockRead)
        clock = talk(0x0406)->payload;
    // Each report replaces the one before as the basis of the code. The clock moves 2 s in
    // between, so the new report differs from the old one.
    for (int i = 0; i < c.clockReadsAfter; ++i) {
        sim->advanceClock(2);
        talk(0x0406);
    }
    // The outcome is checked three ways: in the answer to the code, in the status from 0x060E, and
    // by a factory write that is either carried out or refused with error 5.
    EXPECT_EQ(talk(0x060F, le16(unlockCode(clock, c.salt)))->payload, Bytes{uint8_t(c.accepted)});
    EXPECT_EQ(talk(0x060E)->payload, Bytes{uint8_t(c.accepted)});
    const FactoryRecord factory = SimRecords::defaultFactory();
    const auto *bytes = reinterpret_cast<const uint8_t *>(&factory);
    const auto write = talk(0x0601, Bytes(bytes, bytes + sizeof factory));
    if (c.accepted) {
        EXPECT_EQ(write->cmd, 0x0601);
    } else {
        EXPECT_EQ(errorCode(write), 5);
    }
}

// OlderClock has the right salt but one further report, so its code belongs to a time no longer
// valid. NoSaltConfigured shows that a controller without a salt accepts no code, not even the
// otherwise right one.
INSTANTIATE_TEST_SUITE_P(Cases, SimFactoryUnlock,
                         ::testing::Values(UnlockCase{"RightSalt", true, true, 0, kTestSalt, true},
                                           UnlockCase{"WrongSalt", true, true, 0, "QW45", false},
                                           UnlockCase{"ClockNeverRead", true, false, 0, kTestSalt, false},
                                           UnlockCase{"OlderClock", true, true, 1, kTestSalt, false},
                                           UnlockCase{"NoSaltConfigured", false, true, 0, kTestSalt, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimAccessLevels, OperatingTimeAndPasswordsNeedTheUnlock)
{
    // On a stopped clock only the 20 s moved forward pass between the set and the read.
    SimOptions options = defaultOptions();
    options.clockStopped = true;
    startSim(options);
    EXPECT_EQ(errorCode(talk(0x0604, le32(0))), 5);
    EXPECT_EQ(errorCode(talk(0x0602)), 5);
    unlockFactory();
    EXPECT_EQ(talk(0x0604, le32(100))->cmd, 0x0604);
    sim->advanceClock(20);
    const uint32_t seconds = get32(talk(0x0603)->payload, 4);
    EXPECT_EQ(seconds, 120u);
    EXPECT_EQ(talk(0x0602)->cmd, 0x0602);
}

TEST_F(SimAccessLevels, DeletingThePasswordsEndsTheDelay)
{
    // Three wrong codes start the delay. The clock is not advanced, so the level granted at the
    // end can only come from the deletion.
    for (int i = 0; i < 3; ++i)
        present(1111);
    unlockFactory();
    EXPECT_EQ(talk(0x0602)->cmd, 0x0602);
    EXPECT_EQ(present(1234), Bytes{1});
}

// ---- written once

TEST_F(SimAccessLevels, MacAddressIsWrittenOnce)
{
    // Six zeros mean that no address has been written yet. The second attempt gets error 10 and
    // leaves the first address in place.
    EXPECT_EQ(talk(0x010F)->payload, Bytes(6, 0));
    const Bytes mac{0x02, 0x54, 0x52, 0x40, 0x00, 0x01};
    EXPECT_EQ(talk(0x010E, mac)->cmd, 0x010E);
    EXPECT_EQ(talk(0x010F)->payload, mac);
    EXPECT_EQ(errorCode(talk(0x010E, {0x02, 0x54, 0x52, 0x40, 0x00, 0x02})), 10);
    EXPECT_EQ(talk(0x010F)->payload, mac);
}

TEST_F(SimAccessLevels, AnUnsetMacEndsInZeros)
{
    SimOptions options = defaultOptions();
    // The two zero bytes at the end do not decide alone. With 0x40 in the fourth byte the address
    // can still be written; with 0x41 there, as in the second start, it counts as written and the
    // attempt gets error 10.
    options.mac = {0x02, 0x54, 0x52, 0x40, 0x00, 0x00};
    startSim(options);
    EXPECT_EQ(talk(0x010E, {0x02, 0x54, 0x52, 0x41, 0x00, 0x07})->cmd, 0x010E);
    options.mac = {0x02, 0x54, 0x52, 0x41, 0x00, 0x00};
    startSim(options);
    EXPECT_EQ(errorCode(talk(0x010E, {0x02, 0x54, 0x52, 0x41, 0x00, 0x07})), 10);
}

TEST_F(SimAccessLevels, HardwareVersionIsWrittenOnceFromUnset)
{
    // The default options already carry a version, so the first attempt fails. Starting from 0.0,
    // two 16-bit values are taken as the numbers before and after the dot: 3 and 12 read back as
    // 3.12.
    EXPECT_EQ(errorCode(talk(0x010D, le16(3) + le16(0))), 10);
    SimOptions options = defaultOptions();
    options.hardwareVersion = "0.0";
    startSim(options);
    EXPECT_EQ(talk(0x010D, le16(3) + le16(12))->cmd, 0x010D);
    EXPECT_EQ(talk(0x0002)->payload, bytesOf("3.12"));
    EXPECT_EQ(errorCode(talk(0x010D, le16(4) + le16(0))), 10);
}

} // namespace
