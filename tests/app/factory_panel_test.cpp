// The factory panel against the simulated controller: the record shown and
// written back after the unlock, the write-once MAC address and hardware version,
// the operating time, the Calibrate menu rule and the service buttons.

#include "app/panels.h"
#include "app/uir.h"
#include "device/records.h"
#include "online_program.h"
#include "ui/ui.h"
#include "app/working_records.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {
// The tests give the simulated controller a state to start from, connect the program and work the
// factory panel by setting controls and committing buttons. The results are checked on both sides:
// the controls, and the controller's record file and request log. A write is preceded by an unlock
// request that depends on the salt in the site configuration, so tests swap the configuration to
// make it fail. In the fixture, open() has to come before press(), choose() or locked(), since it
// starts the program.
constexpr int kWriteFactory = 0x0601;
constexpr int kFactoryEnable = 0x060F;
constexpr int kSetRuntime = 0x0604;
constexpr int kDeletePasswords = 0x0602;
constexpr int kSetMac = 0x010E;
const char *const kUnlockRefused = "Enable factory settins failed!";
// The prefix comes from the site configuration (MacPrefix=02:54:52:4).
const char *const kMacFixed = "First 10 MAC characters are fixed, no change!\nThe MAC address must begin with 02:54:52:4.";

FactoryRecord sampleRecord()
{
    // The braces set the fields not named below to zero and fill the unused end of deviceName with
    // zeros; the tests that compare whole records with memcmp need that.
    FactoryRecord record{};
    // Stored in seconds: 3600000 / 3600 = 1000 h, which the ring on the panel shows as 1000.
    record.interval = 3600000;
    record.factCalPressureHigh = 1010.5f;
    record.factCalPressureLow = 2.25f;
    record.factCalSensorHigh = 3900;
    record.factCalSensorLow = 120;
    record.calAllowed = 1;
    record.showLogo = 1;
    record.ctrlType = 2;
    record.numMot = 3;
    std::strcpy(record.deviceName, "Pump-7");
    return record;
}

// A controller that starts from record, with its file in dir.
OnlineStart withRecord(const QTemporaryDir &dir, const FactoryRecord &record)
{
    // The controller writes its record back to this file, so dir has to live as long as the run
    // and the checks after it.
    OnlineStart how;
    how.controller.factoryFile = writeFactoryFile(dir, record);
    return how;
}

class FactoryPanel : public ::testing::Test {
protected:
    // Starts the program in administrator mode and opens the factory panel.
    Simulator &open(OnlineStart how)
    {
        Simulator &sim = startOnSerial(app, how);
        app.chooseMenu(MENUBAR_FACTORY);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(app.panelVisible(panels.factory));
        return sim;
    }
    Simulator &open(const FactoryRecord &record) { return open(withRecord(dir, record)); }

    std::string factoryFile() const { return dir.filePath(QStringLiteral("factory.rec")).toStdString(); }
    void press(int control) { app.commit(panels.factory, control); }
    // Chooses a value of a ring as the user does: the value, then its commit.
    void choose(int control, int value)
    {
        ASSERT_EQ(SetCtrlVal(panels.factory, control, value), 0);
        app.commit(panels.factory, control);
    }
    bool locked(int control) { return app.ctrlMode(panels.factory, control) == VAL_INDICATOR; }

    // Declared before app and so destroyed after it: the folder with the record file stays until
    // the program has been taken down.
    QTemporaryDir dir;
    AppHarness app;
};
}

TEST_F(FactoryPanel, MenuShowsThePanelInPlaceOfTheLiveView)
{
    open(sampleRecord());
    EXPECT_FALSE(app.panelVisible(panels.meas));
    EXPECT_FALSE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

TEST_F(FactoryPanel, RecordReadAtConnectIsShownFieldByField)
{
    OnlineStart how = withRecord(dir, sampleRecord());
    // 3600 + 120 + 3 seconds, shown as 01:02:03. The check below leaves the seconds out.
    how.controller.operatingSeconds = 3723;
    // The digits after the fixed beginning are not all zero, so this address counts as set and its
    // controls are locked.
    how.controller.mac = {0x02, 0x54, 0x52, 0x4A, 0x00, 0x1F};
    open(how);

    EXPECT_EQ(ctrlText(panels.factory, FACTORY_deviceName), "Pump-7");
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_macAddress), "02:54:52:4A:00:1F");
    EXPECT_EQ(ctrlInt(panels.factory, FACTORY_ctrlType), 2);
    EXPECT_EQ(ctrlInt(panels.factory, FACTORY_numMot), 3);
    EXPECT_EQ(ctrlInt(panels.factory, FACTORY_interval), 1000);
    EXPECT_EQ(ctrlInt(panels.factory, FACTORY_showLogo), 1);
    EXPECT_EQ(ctrlInt(panels.factory, FACTORY_calAllowed), 1);
    // The controller's clock may have moved on by a second or two.
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_onTimeStr).substr(0, 6), "01:02:");
    // 2.25 and 1010.5 have an exact float value, so they can be compared as doubles although the
    // record stores floats.
    EXPECT_DOUBLE_EQ(ctrlDouble(panels.factory, FACTORY_CalLowPress), 2.25);
    EXPECT_DOUBLE_EQ(ctrlDouble(panels.factory, FACTORY_CalHighPress), 1010.5);
    EXPECT_TRUE(locked(FACTORY_macAddress));
    EXPECT_TRUE(ctrlDimmed(panels.factory, FACTORY_setMac));
    // Opening the panel shows the hardware version, set: locked (not the form's "0.0").
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_hVerString), "HW2.0");
    EXPECT_TRUE(locked(FACTORY_hwMajor));
    EXPECT_TRUE(ctrlDimmed(panels.factory, FACTORY_setHWver));

    // "read" shows it again, and stays locked.
    press(FACTORY_Lesen);
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_hVerString), "HW2.0");
    EXPECT_TRUE(locked(FACTORY_hwMajor));
    EXPECT_TRUE(locked(FACTORY_hwMinor));
    EXPECT_TRUE(ctrlDimmed(panels.factory, FACTORY_setHWver));
}

TEST_F(FactoryPanel, SendWritesThePanelAfterTheUnlock)
{
    Simulator &sim = open(sampleRecord());
    SetCtrlVal(panels.factory, FACTORY_deviceName, std::string("Line 3"));
    choose(FACTORY_interval, 5000);
    choose(FACTORY_ctrlType, 1);
    SetCtrlVal(panels.factory, FACTORY_numMot, 2);
    SetCtrlVal(panels.factory, FACTORY_showLogo, 0);
    SetCtrlVal(panels.factory, FACTORY_CalLowPress, -12.5);
    SetCtrlVal(panels.factory, FACTORY_CalHighPress, 1001.0);
    // Drops the requests of the connection, so that the list below belongs to the button alone.
    sim.clearRequests();
    press(FACTORY_Senden);

    FactoryRecord expected = sampleRecord();
    // memcmp also looks at the bytes behind the end of the name, so the whole field is cleared
    // before the new name goes in.
    std::memset(expected.deviceName, 0, sizeof expected.deviceName);
    std::strcpy(expected.deviceName, "Line 3");
    // 5000 h chosen in the ring, times 3600.
    expected.interval = 18000000;
    expected.ctrlType = 1;
    expected.numMot = 2;
    expected.showLogo = 0;
    expected.factCalPressureLow = -12.5f;
    expected.factCalPressureHigh = 1001.0f;
    const FactoryRecord written = readFactoryFile(factoryFile());
    // Comparing all bytes also covers what the test did not touch: the sensor values and
    // calAllowed have to go back as they were read.
    EXPECT_EQ(std::memcmp(&written, &expected, sizeof expected), 0);
    const std::vector<int> commands = requestedCommands(sim);
    // Has to be known before size() - 2 is used as an index, which would wrap around for a shorter
    // list. The unlock must come directly before the write.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], kFactoryEnable);
    EXPECT_EQ(commands.back(), kWriteFactory);
}

// A name that fills all 20 bytes, without the terminating zero, is more than the
// text box takes when typed into: it is shown whole, marked, and goes back byte for
// byte; once edited, the box's length applies again.
TEST_F(FactoryPanel, NameFillingAllTwentyBytesIsShownWholeAndKept)
{
    FactoryRecord record = sampleRecord();
    // Exactly 20 characters, copied with memcpy because strcpy would add a terminating zero behind
    // the field.
    std::memcpy(record.deviceName, "TRM440 Line 3 Pump 7", sizeof record.deviceName);
    open(record);
    auto *name = qobject_cast<QLineEdit *>(ControlWidget(panels.factory, FACTORY_deviceName));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), "TRM440 Line 3 Pump 7");
    EXPECT_TRUE(CtrlHoldsValueOutOfRange(panels.factory, FACTORY_deviceName));
    press(FACTORY_Senden);
    const FactoryRecord sent = readFactoryFile(factoryFile());
    EXPECT_EQ(std::memcmp(&sent, &record, sizeof record), 0);

    name->setFocus();
    // Puts the cursor at the end without selecting, so the backspace removes only the final "7"
    // and leaves 19 characters, the last of them a space.
    name->end(false);
    name->backspace();
    EXPECT_FALSE(CtrlHoldsValueOutOfRange(panels.factory, FACTORY_deviceName));
    EXPECT_EQ(name->maxLength(), 19);
    // The box already holds its 19 characters, so neither digit gets in.
    name->insert(QStringLiteral("78"));
    press(FACTORY_Senden);
    std::memcpy(record.deviceName, "TRM440 Line 3 Pump 7", sizeof record.deviceName);
    // The expected name is the first 19 characters, with the terminating zero in the place of the
    // removed "7".
    record.deviceName[19] = '\0';
    const FactoryRecord edited = readFactoryFile(factoryFile());
    EXPECT_EQ(std::memcmp(&edited, &record, sizeof record), 0);
}

TEST_F(FactoryPanel, RefusedUnlockWritesNothing)
{
    open(sampleRecord());
    // The program's salt no longer matches the controller's.
    std::string config = kServiceSiteConfig;
    config.replace(config.find("QW44"), 4, "XXXX");
    // Written while the program is running and connected: the next unlock has to work with the new
    // text.
    app.writeSiteConfig(config);
    SetCtrlVal(panels.factory, FACTORY_deviceName, std::string("Changed"));
    app.popups.expectMessage("Error", kUnlockRefused);
    press(FACTORY_Senden);
    app.popups.verify();
    // The refused write must not reach the file: the name typed into the panel stays there only.
    const FactoryRecord kept = readFactoryFile(factoryFile());
    EXPECT_STREQ(kept.deviceName, "Pump-7");
}

// A reset the controller refuses (the unlock failed) leaves the operating time shown
// as the controller holds it.
TEST_F(FactoryPanel, RefusedOperatingTimeResetKeepsTheTime)
{
    OnlineStart how = withRecord(dir, sampleRecord());
    // 1256 hours exactly. Only "1256:" is compared, because the controller's clock goes on running
    // during the test.
    how.controller.operatingSeconds = 4521600;
    Simulator &sim = open(how);
    const std::string before = ctrlText(panels.factory, FACTORY_onTimeStr);
    ASSERT_EQ(before.substr(0, 5), "1256:");
    std::string config = kServiceSiteConfig;
    config.replace(config.find("QW44"), 4, "XXXX");
    app.writeSiteConfig(config);
    sim.clearRequests();
    // The boxes come in this order: the user agrees, the unlock is refused, and the reset that is
    // sent all the same fails as an exchange, which brings up the exit question.
    app.popups.expectConfirm("Warning", "Do you really want to reset?", true)
        .expectMessage("Error", kUnlockRefused)
        .expectConfirm("Error", "Communication error - EXIT program?", false);
    press(FACTORY_timeReset);
    app.popups.verify();
    const std::vector<int> commands = requestedCommands(sim);
    ASSERT_GE(commands.size(), 2u);
    // One more request follows the reset in this case, so it stands last but one. After a
    // successful reset it is the last.
    EXPECT_EQ(commands[commands.size() - 2], kSetRuntime) << "the controller decides";
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_onTimeStr).substr(0, 5), "1256:");
}

TEST_F(FactoryPanel, MissingUnlockConfigurationSendsNothing)
{
    Simulator &sim = open(sampleRecord());
    // Only the salt is left out. The placeholder alone is not enough for an unlock, so the program
    // has to stop before it sends anything.
    app.writeSiteConfig("[access]\nAdminCode=63427\n[factory]\nUnlockPlaceholder=TRM440\nMacPrefix=02:54:52:4\n");
    const char *const notConfigured =
        "Factory settings cannot be written:\nthe site configuration holds no factory unlock salt and placeholder.";
    sim.clearRequests();
    app.popups.expectMessage("Error", notConfigured);
    press(FACTORY_Senden);
    // The reset asks its question before it looks at the configuration, so here the message comes
    // second.
    app.popups.expectConfirm("Warning", "Do you really want to reset?", true).expectMessage("Error", notConfigured);
    press(FACTORY_timeReset);
    app.popups.expectMessage("Error", notConfigured);
    press(FACTORY_passwdDelete);
    app.popups.verify();
    // Counts over all three buttons: not even the unlock request may go out.
    EXPECT_EQ(sim.requestCount(), 0);
}

TEST(FactoryMac, CanBeSetOnlyWhileUnset)
{
    struct Case {
        std::array<uint8_t, 6> mac;
        const char *text;
        bool unset;
    };
    // The address is unset only while everything behind the ten fixed characters 02:54:52:4 is
    // zero. A last byte of 01 or a fourth byte of 4B is enough to make it count as set.
    for (const Case &c : {Case{{0x02, 0x54, 0x52, 0x40, 0x00, 0x00}, "02:54:52:40:00:00", true},
                          Case{{0x02, 0x54, 0x52, 0x40, 0x00, 0x01}, "02:54:52:40:00:01", false},
                          Case{{0x02, 0x54, 0x52, 0x4B, 0x00, 0x00}, "02:54:52:4B:00:00", false}}) {
        SCOPED_TRACE(c.text);
        AppHarness app;
        OnlineStart how;
        how.controller.mac = c.mac;
        startOnSerial(app, how);
        EXPECT_EQ(ctrlText(panels.factory, FACTORY_macAddress), c.text);
        EXPECT_EQ(app.ctrlMode(panels.factory, FACTORY_macAddress), c.unset ? VAL_NORMAL : VAL_INDICATOR);
        EXPECT_EQ(ctrlDimmed(panels.factory, FACTORY_setMac), !c.unset);
    }
}

TEST_F(FactoryPanel, SetMacChecksTheFixedPrefixThenLocks)
{
    OnlineStart how = withRecord(dir, sampleRecord());
    how.controller.mac = {0x02, 0x54, 0x52, 0x40, 0x00, 0x00};
    Simulator &sim = open(how);
    ASSERT_FALSE(locked(FACTORY_macAddress));

    // The third number is 53 where the prefix wants 52. The text stays in the box, still editable,
    // so that the user can correct it.
    SetCtrlVal(panels.factory, FACTORY_macAddress, std::string("02:54:53:4A:00:1F"));
    app.popups.expectMessage("Error", kMacFixed);
    press(FACTORY_setMac);
    app.popups.verify();
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_macAddress), "02:54:53:4A:00:1F");
    EXPECT_FALSE(locked(FACTORY_macAddress));
    EXPECT_EQ(requestsOf(sim, kSetMac), 0);

    SetCtrlVal(panels.factory, FACTORY_macAddress, std::string("02:54:52:4A:00:1F"));
    press(FACTORY_setMac);
    // Locked as soon as the address is sent, before it has been read back from the controller.
    EXPECT_TRUE(locked(FACTORY_macAddress));
    EXPECT_TRUE(ctrlDimmed(panels.factory, FACTORY_setMac));
    EXPECT_EQ(lastPayloadOf(sim, kSetMac), (std::vector<uint8_t>{0x02, 0x54, 0x52, 0x4A, 0x00, 0x1F}));

    // The next display finds it set.
    press(FACTORY_Lesen);
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_macAddress), "02:54:52:4A:00:1F");
    EXPECT_TRUE(locked(FACTORY_macAddress));
}

TEST_F(FactoryPanel, MacTextThatIsNoAddressIsRefusedAndStaysEditable)
{
    OnlineStart how = withRecord(dir, sampleRecord());
    how.controller.mac = {0x02, 0x54, 0x52, 0x40, 0x00, 0x00};
    Simulator &sim = open(how);
    // The beginning fits the fixed prefix, so only the form can be refused: there are five numbers
    // instead of six, and "0G" is not hexadecimal.
    SetCtrlVal(panels.factory, FACTORY_macAddress, std::string("02:54:52:4A:0G"));
    app.popups.expectMessage("Error", "MAC address must be six hexadecimal numbers separated by colons!");
    press(FACTORY_setMac);
    app.popups.verify();
    EXPECT_FALSE(locked(FACTORY_macAddress));
    EXPECT_EQ(requestsOf(sim, kSetMac), 0);
}

TEST_F(FactoryPanel, HardwareVersionCanBeSetOnlyWhileUnset)
{
    OnlineStart how = withRecord(dir, sampleRecord());
    // "0.0" is the version of a controller on which none has been set; it leaves both numbers and
    // the button open.
    how.controller.hardwareVersion = "0.0";
    open(how);
    press(FACTORY_Lesen);
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_hVerString), "0.0");
    ASSERT_FALSE(locked(FACTORY_hwMajor));
    ASSERT_FALSE(ctrlDimmed(panels.factory, FACTORY_setHWver));

    SetCtrlVal(panels.factory, FACTORY_hwMajor, 3);
    // Major and minor are two whole numbers joined by a point: 3 and 17 come back as "3.17".
    SetCtrlVal(panels.factory, FACTORY_hwMinor, 17);
    press(FACTORY_setHWver);
    EXPECT_TRUE(locked(FACTORY_hwMajor));
    EXPECT_TRUE(locked(FACTORY_hwMinor));
    EXPECT_TRUE(ctrlDimmed(panels.factory, FACTORY_setHWver));

    press(FACTORY_Lesen);
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_hVerString), "3.17");
    EXPECT_TRUE(locked(FACTORY_hwMajor));
}

TEST_F(FactoryPanel, LongHardwareVersionIsCutForDisplay)
{
    OnlineStart how = withRecord(dir, sampleRecord());
    // 24 characters, of which the panel shows the first 19.
    how.controller.hardwareVersion = "HW-Revision-2026-12-15-A";
    open(how);
    press(FACTORY_Lesen);
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_hVerString), "HW-Revision-2026-12");
}

TEST(FactoryInterval, RingShowsAndSendsTheStoredSeconds)
{
    struct Case {
        Profile profile;
        uint32_t stored;
        int shown;        // ring value after the connect read
        int chosen;       // ring value sent
        uint32_t written;
    };
    // The ring value stands for hours, so 5000 becomes 5000 * 3600 = 18000000 seconds. The value 1
    // is the exception: it stands for 60 seconds, and only profile 1.22 is tried with it.
    const Case cases[] = {
        {Profile::V1_22, 60, 1, 1, 60},
        {Profile::V1_22, 3600000, 1000, 5000, 18000000},
        {Profile::V1_22, 36000000, 10000, 3000, 10800000},
        {Profile::V1_15, 3600000, 1000, 10000, 36000000},
        {Profile::V1_15, 10800000, 3000, 1000, 3600000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Stands before app so that the record file outlives the program, as in the fixture.
        QTemporaryDir dir;
        FactoryRecord record = sampleRecord();
        record.interval = c.stored;
        AppHarness app;
        app.useProfile(c.profile);
        startOnSerial(app, withRecord(dir, record));
        // The connection alone fills the control; the panel has not been opened from the menu
        // here.
        EXPECT_EQ(ctrlInt(panels.factory, FACTORY_interval), c.shown);
        ASSERT_EQ(SetCtrlVal(panels.factory, FACTORY_interval, c.chosen), 0);
        app.commit(panels.factory, FACTORY_Senden);
        EXPECT_EQ(readFactoryFile(dir.filePath(QStringLiteral("factory.rec")).toStdString()).interval, c.written);
    }
}

TEST(FactoryInterval, Profile115HasNoMinuteEntry)
{
    AppHarness app;
    app.useProfile(Profile::V1_15);
    startOnSerial(app);
    int count = 0;
    GetNumListItems(panels.factory, FACTORY_interval, &count);
    std::vector<std::string> labels(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        GetLabelFromIndex(panels.factory, FACTORY_interval, i, labels[size_t(i)]);
    // The whole list is compared, so an extra entry would fail the test just as a missing one
    // would.
    EXPECT_EQ(labels, (std::vector<std::string>{"1000 h", "3000 h", "5000 h", "10000 h"}));
}

TEST(FactoryCalibrateMenu, FollowsCalibrationAllowedOutsideAdministratorMode)
{
    struct Case {
        bool admin;
        int calAllowed;
    };
    for (const Case &c : {Case{false, 0}, Case{false, 1}, Case{true, 0}, Case{true, 1}}) {
        SCOPED_TRACE(std::string(c.admin ? "admin" : "user") + " calAllowed " + std::to_string(c.calAllowed));
        QTemporaryDir dir;
        FactoryRecord record = sampleRecord();
        record.calAllowed = uint8_t(c.calAllowed);
        OnlineStart how = withRecord(dir, record);
        if (!c.admin)
            how.adminMode = std::nullopt;
        AppHarness app;
        startOnSerial(app, how);
        // An administrator can always calibrate. For anyone else the menu follows the stored
        // calAllowed.
        const bool dimmedAtConnect = !c.admin && c.calAllowed == 0;
        EXPECT_EQ(app.menuDimmed(MENUBAR_CALIBRATE), dimmedAtConnect);

        // Ticking or unticking the box decides at once.
        app.commit(panels.factory, FACTORY_calAllowed);
        // The commit flips the box like a click; no value is set beforehand.
        EXPECT_EQ(ctrlInt(panels.factory, FACTORY_calAllowed), 1 - c.calAllowed);
        // The box now holds the opposite of the record, so a user who was allowed before is shut
        // out. The second commit restores the first state.
        EXPECT_EQ(app.menuDimmed(MENUBAR_CALIBRATE), !c.admin && c.calAllowed == 1);
        app.commit(panels.factory, FACTORY_calAllowed);
        EXPECT_EQ(app.menuDimmed(MENUBAR_CALIBRATE), dimmedAtConnect);
    }
}

TEST_F(FactoryPanel, NumberOfMotorsOnlyForMot4)
{
    open(sampleRecord());
    // The order 1, 2, 0 makes the control change both ways, from dimmed to open and back, starting
    // from a record of type 2.
    for (const auto &[type, dimmed] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, true}}) {
        choose(FACTORY_ctrlType, type);
        EXPECT_EQ(ctrlDimmed(panels.factory, FACTORY_numMot), dimmed) << type;
    }
}

TEST_F(FactoryPanel, OperatingTimeResetAsksFirst)
{
    OnlineStart how = withRecord(dir, sampleRecord());
    how.controller.operatingSeconds = 4521600;
    Simulator &sim = open(how);
    const std::string before = ctrlText(panels.factory, FACTORY_onTimeStr);
    ASSERT_EQ(before.substr(0, 5), "1256:");

    sim.clearRequests();
    app.popups.expectConfirm("Warning", "Do you really want to reset?", false);
    press(FACTORY_timeReset);
    app.popups.verify();
    // After No the text is unchanged to the second, so the program has not read the time again
    // either.
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_onTimeStr), before);
    EXPECT_EQ(sim.requestCount(), 0);

    app.popups.expectConfirm("Warning", "Do you really want to reset?", true);
    press(FACTORY_timeReset);
    app.popups.verify();
    // The program shows zero at once. After the read below the controller's clock may have counted
    // on, so the seconds are left out there.
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_onTimeStr), "00:00:00");
    EXPECT_EQ(requestedCommands(sim).back(), kSetRuntime);
    EXPECT_EQ(lastPayloadOf(sim, kSetRuntime), (std::vector<uint8_t>{0, 0, 0, 0}));
    press(FACTORY_Lesen);
    EXPECT_EQ(ctrlText(panels.factory, FACTORY_onTimeStr).substr(0, 6), "00:00:");
}

TEST_F(FactoryPanel, ActiveCalibrationBecomesFactoryCalibrationOnlyWhenSent)
{
    open(sampleRecord());
    // Written straight into the program's working record, in place of a calibration done by the
    // user.
    workingSettings.calPressureHigh = 1005.0f;
    workingSettings.calPressureLow = 4.5f;
    workingSettings.calSensorHigh = 3800;
    workingSettings.calSensorLow = 150;
    press(FACTORY_calFactory);
    EXPECT_DOUBLE_EQ(ctrlDouble(panels.factory, FACTORY_CalHighPress), 1005.0);
    EXPECT_DOUBLE_EQ(ctrlDouble(panels.factory, FACTORY_CalLowPress), 4.5);
    // The button only copies the values into the program. The controller still holds the sensor
    // value of sampleRecord() until Send is pressed.
    EXPECT_EQ(readFactoryFile(factoryFile()).factCalSensorHigh, 3900) << "nothing sent yet";

    press(FACTORY_Senden);
    const FactoryRecord written = readFactoryFile(factoryFile());
    EXPECT_FLOAT_EQ(written.factCalPressureHigh, 1005.0f);
    EXPECT_FLOAT_EQ(written.factCalPressureLow, 4.5f);
    // The sensor values must be copied along with the pressures, or the stored calibration would
    // pair new pressures with old sensor readings.
    EXPECT_EQ(written.factCalSensorHigh, 3800);
    EXPECT_EQ(written.factCalSensorLow, 150);
}

TEST_F(FactoryPanel, DeletePasswordsUnlocksThenDeletes)
{
    Simulator &sim = open(sampleRecord());
    sim.clearRequests();
    press(FACTORY_passwdDelete);
    const std::vector<int> commands = requestedCommands(sim);
    // Guards the index below. The passwords may only be deleted directly after an unlock, as with
    // the write of the record.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], kFactoryEnable);
    EXPECT_EQ(commands.back(), kDeletePasswords);
}

TEST(FactoryMenu, DoesNothingOffline)
{
    if (!RunTestInOwnNetwork())
        return;
    AppHarness app;
    // With the administrator code stored, a missing access right cannot be what keeps the panel
    // closed; the missing link must be.
    app.setRegistryNumber("AdminMode", kAdminCode);
    // No link stored: the first start tries none.
    app.popups.expectMessage("Message", "No controller chosen yet - OFFLINE mode.\n"
                                        "Under Communication settings, choose the serial\n"
                                        "port or type the controller's network address,\n"
                                        "then press Connect.");
    ASSERT_EQ(app.start(), 0);
    app.chooseMenu(MENUBAR_FACTORY);
    EXPECT_FALSE(app.panelVisible(panels.factory));
}
