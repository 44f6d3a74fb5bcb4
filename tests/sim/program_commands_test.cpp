// The program's own command functions against the simulator's real state, over
// loopback TCP: both sides must agree on every payload for these to succeed.
#include "device/access.h"
#include "device/commands.h"
#include "device/controller.h"
#include "link/crc16.h"
#include "platform/profile.h"
#include "platform/site_config.h"

#include "support/popup_script.h"
#include "support/tcp_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class SimWithProgramCommands : public TcpSimTest {
protected:
    // This override replaces the base SetUp, so that one has to be called here, before the link is
    // connected.
    void SetUp() override
    {
        TcpSimTest::SetUp();
        connectLink(link);
    }

    // Declared before controller, which is constructed from it: members are built in this order
    // and destroyed in reverse.
    Link link;
    Controller controller{link};

    // The factory unlock as the factory panel performs it.
    int unlock()
    {
        const std::optional<std::string> salt = SiteConfigText("factory/UnlockSalt");
        EXPECT_TRUE(salt && salt->size() == 4);
        uint8_t buffer[10] = {'T', 'R', 'M', '4', '4', '0'};
        EXPECT_EQ(controller.Dive_GetClock(buffer), 0);
        std::memcpy(buffer + 6, salt->data(), 4);
        return controller.Dive_FactEnable(crc16Of(buffer, sizeof buffer));
    }

    PopupScript popups;
};

TEST_F(SimWithProgramCommands, EveryReadIsAnsweredWithTheLengthTheProgramChecks)
{
    SettingsRecord settings;
    FactoryRecord factory;
    char text[32];
    int32_t errors[40];
    int count = 40;
    uint8_t clock[kClockRecordSize];
    float value = 0;
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    EXPECT_EQ(controller.Dive_ReadSettings(settings), 0);
    EXPECT_EQ(controller.Dive_ReadFactorySettings(factory), 0);
    EXPECT_EQ(controller.Dive_GetHWver(text, sizeof text), 0);
    EXPECT_EQ(controller.Dive_GetMAC(text, sizeof text), 0);
    EXPECT_STREQ(text, "00:00:00:00:00:00");
    // count goes in as the room in errors, 40, and comes back as the number of codes, here none.
    EXPECT_EQ(controller.Dive_GetErrorList(errors, count, 0), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(controller.Dive_GetClock(clock), 0);
    EXPECT_EQ(controller.Dive_GetUserLevel(a), 0);
    EXPECT_EQ(controller.Dive_ReadPressure(value), 0);
    EXPECT_NEAR(value, 1013.25f, 1);
    EXPECT_EQ(controller.Dive_ReadAdc(a, b, c, d), 0);
    EXPECT_EQ(controller.Dive_ReadSystemState(a), 0);
    EXPECT_EQ(controller.Dive_ReadIoState(a, b, c, d, e, f), 0);
    EXPECT_EQ(controller.Dive_ReadSetpoint(value), 0);
    EXPECT_EQ(controller.Dive_GetRuntime(a), 0);
    EXPECT_GE(a, 4521600);
    EXPECT_EQ(controller.Dive_FactEnabled(a), 0);
    EXPECT_EQ(a, 0);
}

TEST_F(SimWithProgramCommands, PasswordGrantsTheLevelAModeNeeds)
{
    int level = kLevelUser;
    ASSERT_EQ(controller.Dive_SetPassword(1234, level), 0);
    EXPECT_EQ(level, kLevelUser);
    EXPECT_EQ(controller.Dive_SetMode(1), 0);
    int state = 0;
    EXPECT_EQ(controller.Dive_ReadSystemState(state), 0);
    EXPECT_EQ(state, 1);
    // The 10 is added to the present setpoint of 100 rather than taken as the new one, which gives
    // 110.
    EXPECT_EQ(controller.Dive_SetSetpoint(10, 1), 0);
    float setpoint = 0;
    EXPECT_EQ(controller.Dive_ReadSetpoint(setpoint), 0);
    EXPECT_EQ(setpoint, 110.0f);
    EXPECT_EQ(controller.Dive_SetMode(0), 0);
}

TEST_F(SimWithProgramCommands, OlderProgramPresentsTheCodeAlone)
{
    setProfile(Profile::V1_15);
    int level = 0;
    // level goes in as 0, so kLevelAdmin has to be set by the call: the code alone decides the
    // level.
    ASSERT_EQ(controller.Dive_SetPassword(5678, level), 0);
    EXPECT_EQ(level, kLevelAdmin);
}

TEST_F(SimWithProgramCommands, FactoryUnlockThenWrite)
{
    ASSERT_EQ(unlock(), 0);
    int state = 0;
    EXPECT_EQ(controller.Dive_FactEnabled(state), 0);
    EXPECT_EQ(state, 1);
    FactoryRecord factory;
    // The record is written back whole, so it is read first and only numMot is changed. Reading
    // into a second record shows that the simulator kept the value.
    ASSERT_EQ(controller.Dive_ReadFactorySettings(factory), 0);
    factory.numMot = 2;
    EXPECT_EQ(controller.Dive_WriteFactorySettings(factory), 0);
    FactoryRecord again;
    ASSERT_EQ(controller.Dive_ReadFactorySettings(again), 0);
    EXPECT_EQ(again.numMot, 2);
    EXPECT_EQ(controller.Dive_SetRuntime(0), 0);
}

TEST_F(SimWithProgramCommands, RefusedUnlockIsReported)
{
    // The popup has to be expected before the call that raises it. 0x1234 is sent instead of the
    // CRC that unlock() works out.
    popups.expect(PopupKind::Message, "Error", "Enable factory settins failed!");
    EXPECT_EQ(controller.Dive_FactEnable(0x1234), 4);
    popups.verify();
}

} // namespace
