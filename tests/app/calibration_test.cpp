// The calibration panel against the simulated controller: both points taken with
// the real buttons, the limits and their messages, factor and offset, the save and
// the factory calibration.

#include "app/calibration.h"
#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/records.h"
#include "online_program.h"
#include "ui/ui.h"
#include "app/working_records.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Drives the calibration panel through the application harness with a simulated controller behind
// it, then checks three places: the controls, the requests the simulator received and the settings
// file it keeps. The fixture starts the program and opens the panel; each test queues the pop-ups
// it expects before the press that raises them, then verifies them. Two tests under
// CalibrationLimits need no harness and call the limit check and the line calculation directly
// with boundary values.
constexpr char kPasswordTitle[] = "Authentication required";
constexpr char kPasswordText[] = "Admin password:";
constexpr char kControllerAdminCode[] = "5678";
constexpr int kModeSearchLow = 6;
constexpr int kModeSearchHigh = 7;

// The raw value goes into the first two bytes, low byte first: 1250 is 0x04E2 and is sent as 0xE2,
// 0x04. The other six bytes stay the same in each reply.
std::vector<uint8_t> adcReply(int sensor)
{
    return {uint8_t(sensor & 0xFF), uint8_t(sensor >> 8), 35, 0, 254, 0, 0xC4, 0x0B};
}

// A failed open or a wrong size is recorded without stopping, so the copy is capped at the
// record's size; whatever a short file lacks stays zero.
SettingsRecord readSettingsFile(const std::string &path)
{
    SettingsRecord record{};
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(size_t(bytes.size()), sizeof record);
    std::memcpy(&record, bytes.constData(), std::min(size_t(bytes.size()), sizeof record));
    return record;
}

class Calibration : public ::testing::Test {
protected:
    // The settings path is always replaced by the one in this test's directory, while other
    // options, such as a factory file, pass through from the caller.
    Simulator &open(OnlineStart how = {})
    {
        how.controller.settingsFile = settingsFile();
        Simulator &sim = startOnSerial(app, how);
        app.chooseMenu(MENUBAR_CALIBRATE);
        EXPECT_TRUE(app.panelVisible(panels.cal));
        return sim;
    }
    std::string settingsFile() const { return dir.filePath(QStringLiteral("settings.trm")).toStdString(); }
    void press(int control) { app.commit(panels.cal, control); }
    // The first admin request of a run asks for the controller's password.
    void pressAskingPassword(int control)
    {
        // The prompt must be queued before the press. Once the code is accepted, later admin
        // actions of the same test use plain press(), because no second prompt comes.
        app.popups.expect(PopupKind::Prompt, kPasswordTitle, kPasswordText, 1, kControllerAdminCode);
        press(control);
        app.popups.verify();
    }
    // Arguments run high before low, pressures before raw values; the numbers go straight into the
    // controls without a reading from the controller.
    void show(double pressureHigh, double pressureLow, int sensorHigh, int sensorLow)
    {
        SetCtrlVal(panels.cal, CAL_CalP_H, pressureHigh);
        SetCtrlVal(panels.cal, CAL_CalP_L, pressureLow);
        SetCtrlVal(panels.cal, CAL_CalV_H, sensorHigh);
        SetCtrlVal(panels.cal, CAL_CalV_L, sensorLow);
    }
    bool editable(int control) { return app.ctrlMode(panels.cal, control) != VAL_INDICATOR; }

    // Declared before app so that it is destroyed after it: the directory with the settings file
    // outlives the running program.
    QTemporaryDir dir;
    AppHarness app;
};
}

TEST_F(Calibration, MenuShowsThePanelWithTheLiveTimerRunning)
{
    open();
    EXPECT_FALSE(app.panelVisible(panels.meas));
    // The live view is hidden at this point, yet its timer must keep running.
    EXPECT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
    EXPECT_FALSE(app.timerEnabled(panels.test, TEST_TIMER));
    EXPECT_EQ(ctrlText(panels.cal, CAL_TEXTMSG), "calibration sensor 1");
    EXPECT_EQ(ctrlText(panels.cal, CAL_pu), "mbar");
}

// The low raw value comes from the controller's analogue reading at "Ok".
TEST_F(Calibration, OkTakesTheRawValueAndShowsFactorAndOffsetOrTheFirstLimitBroken)
{
    struct Case {
        double pressureHigh, pressureLow;
        int sensorHigh, sensorLow;
        const char *message;   // nullptr: passes
        double factor;
        int offset;
    };
    // In the first row the factor is 250 / 350 and the line reaches zero pressure at 1250 - 250 /
    // factor = 900; the expected offset is one below that, 899. The last row breaks both sensor
    // limits and must name H.
    const Case cases[] = {
        {500, 250, 1600, 1250, nullptr, double(250.0f / 350.0f), 899},
        {1000, 0, 3000, 500, nullptr, double(0.4f), 499},
        {1000, 0, 4095, 500, nullptr, double(1000.0f / 3595.0f), 499},
        {1000, 0, 4096, 500, "Sensor H out of range", 0, 0},
        {1000, 0, 1599, 500, "Sensor H out of range", 0, 0},
        {1000, 0, 3000, 1251, "Sensor L out of range", 0, 0},
        {1000, 0, 4096, 1251, "Sensor H out of range", 0, 0},
    };
    Simulator &sim = open();
    for (const Case &c : cases) {
        // Puts both raw values into one number for the failure output: 4096 and 1251 read as
        // 40961251.
        SCOPED_TRACE(c.sensorHigh * 10000 + c.sensorLow);
        // Marker values that no passing row produces. After a broken limit they must still be
        // there, which shows that neither factor nor offset was touched.
        SetCtrlVal(panels.cal, CAL_NumDruckOffs, -7);
        SetCtrlVal(panels.cal, CAL_NumDruckFakt, 0.125);
        // The low raw value is shown as 0 first, so the number checked after the press can only
        // have come from the reading.
        show(c.pressureHigh, c.pressureLow, c.sensorHigh, 0);
        sim.setReplyOverride(kCmdReadAdc, adcReply(c.sensorLow));
        if (c.message)
            app.popups.expectMessage("Error", c.message);
        press(CAL_OkL);
        app.popups.verify();
        EXPECT_EQ(ctrlInt(panels.cal, CAL_CalV_L), c.sensorLow);
        EXPECT_EQ(workingSettings.calSensorLow, c.sensorLow) << "kept in the working record either way";
        EXPECT_EQ(ctrlInt(panels.cal, CAL_NumDruckOffs), c.message ? -7 : c.offset);
        EXPECT_NEAR(ctrlDouble(panels.cal, CAL_NumDruckFakt), c.message ? 0.125 : c.factor, 1e-6);
    }
}

TEST(CalibrationLimits, FirstBrokenLimitInOrder)
{
    struct Case {
        float pressureHigh, pressureLow;
        uint16_t sensorHigh, sensorLow;
        const char *message;
    };
    // Rows sit on either side of a limit: high pressure passes at 500 and 1600, low pressure at
    // 250, low raw value at 1250. The high pressure message names the minimum even when 1600 is
    // exceeded. The last row breaks two limits and expects the pressure one.
    const Case cases[] = {
        {1600, 0, 3000, 500, ""},
        {1600.5f, 0, 3000, 500, "Pressure H out of range (min. 500)"},
        {499.9f, 0, 3000, 500, "Pressure H out of range (min. 500)"},
        {500, 0, 3000, 500, ""},
        {1000, 0, 4095, 500, ""},
        {1000, 0, 4096, 500, "Sensor H out of range"},
        {1000, 0, 1599, 500, "Sensor H out of range"},
        {1000, 250, 3000, 500, ""},
        {1000, 250.5f, 3000, 500, "Pressure L out of range (max. 250)"},
        {1000, -50, 3000, 500, ""},
        {1000, 0, 3000, 1250, ""},
        {1000, 0, 3000, 1251, "Sensor L out of range"},
        {1700, 0, 3000, 1251, "Pressure H out of range (min. 500)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calibrationFault(c.pressureHigh, c.pressureLow, c.sensorHigh, c.sensorLow), c.message)
            << c.pressureHigh << " " << c.pressureLow << " " << c.sensorHigh << " " << c.sensorLow;
}

TEST(CalibrationLimits, FactorInSinglePrecisionOffsetTruncated)
{
    const CalibrationLine worked = calibrationLine(500, 250, 1600, 1250);
    // Compared exactly, so the calculation has to divide in float; a result rounded differently
    // would fail here.
    EXPECT_EQ(worked.factor, 250.0f / 350.0f);
    EXPECT_EQ(worked.offset, 899);
    const CalibrationLine second = calibrationLine(1000, 0, 3000, 500);
    EXPECT_EQ(second.factor, 0.4f);
    // The factor is 1050 / 2500 = 0.42, zero pressure lies at 500 + 50 / 0.42 = 619.05, and one
    // less, truncated, gives 618.
    EXPECT_EQ(second.offset, 499);
    // A negative reference: the offset lies above the low raw value, still truncated toward zero.
    EXPECT_EQ(calibrationLine(1000, -50, 3000, 500).offset, 618);
}

TEST_F(Calibration, SearchStartsTheModeAndOpensThePressureForTyping)
{
    Simulator &sim = open();
    EXPECT_FALSE(editable(CAL_CalP_L));
    sim.clearRequests();
    pressAskingPassword(CAL_SearchL);
    EXPECT_TRUE(editable(CAL_CalP_L));
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetMode), std::vector<uint8_t>{kModeSearchLow});
    press(CAL_SearchH);
    EXPECT_TRUE(editable(CAL_CalP_H));
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetMode), std::vector<uint8_t>{kModeSearchHigh});
    // Taking the point ends the search: the pressure is locked again and the controller goes back
    // to mode 0.
    press(CAL_OkH);
    EXPECT_FALSE(editable(CAL_CalP_H));
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetMode), std::vector<uint8_t>{0});
}

TEST_F(Calibration, RefusedAccessStartsNoModeButThePressureCanBeTyped)
{
    Simulator &sim = open();
    sim.clearRequests();
    // The prompt is answered with 0 and no code, which leads to the error message instead of a
    // mode request.
    app.popups.expect(PopupKind::Prompt, kPasswordTitle, kPasswordText, 0).expectMessage("Error", "No password entered");
    press(CAL_SearchH);
    app.popups.verify();
    EXPECT_TRUE(editable(CAL_CalP_H));
    EXPECT_EQ(requestsOf(sim, kCmdSetMode), 0);
}

// Low point, high point, save: the controller then measures with the new line. The
// high reference is typed 100 mbar low on purpose, so the effect shows.
TEST_F(Calibration, FullSequenceIsSavedAndUsedByTheController)
{
    Simulator &sim = open();
    pressAskingPassword(CAL_SearchL);
    // Simulated time has to pass between starting the search and taking the point, so that the
    // pressure can move towards the low end first.
    sim.advanceClock(900);
    SetCtrlVal(panels.cal, CAL_CalP_L, 0.0);
    press(CAL_OkL);
    const int sensorLow = ctrlInt(panels.cal, CAL_CalV_L);
    EXPECT_LE(sensorLow, 1250);

    press(CAL_SearchH);
    sim.advanceClock(900);
    float atmosphere = 0;
    // Read while the old calibration still applies; it is the reference for the comparison after
    // the save.
    ASSERT_EQ(Dive_ReadPressure(atmosphere), 0);
    SetCtrlVal(panels.cal, CAL_CalP_H, 913.0);
    press(CAL_OkH);
    const int sensorHigh = ctrlInt(panels.cal, CAL_CalV_H);
    EXPECT_GE(sensorHigh, 1600);
    // The raw values depend on the simulation, so the expected offset is computed from those
    // actually taken.
    EXPECT_EQ(ctrlInt(panels.cal, CAL_NumDruckOffs),
              calibrationLine(913, 0, uint16_t(sensorHigh), uint16_t(sensorLow)).offset);

    sim.clearRequests();
    press(CAL_Save);
    const SettingsRecord saved = readSettingsFile(settingsFile());
    EXPECT_EQ(saved.calSensorLow, sensorLow);
    EXPECT_EQ(saved.calSensorHigh, sensorHigh);
    EXPECT_EQ(saved.calPressureLow, 0.0f);
    EXPECT_EQ(saved.calPressureHigh, 913.0f);
    // The beep, 250 with the low byte first, follows a successful save; the failed write below
    // expects none.
    EXPECT_EQ(lastPayloadOf(sim, kCmdBeep), (std::vector<uint8_t>{250, 0}));

    float pressure = 0;
    ASSERT_EQ(Dive_ReadPressure(pressure), 0);
    // At the same raw value the old line gave about 1013 and the new one gives 913, hence the
    // difference of 100, with 5 allowed for variation.
    EXPECT_NEAR(pressure, atmosphere - 100, 5);
}

TEST_F(Calibration, SavingValuesOutsideTheLimitsAsksFirst)
{
    Simulator &sim = open();
    show(1000, 0, 3000, 1300);
    const char *question = "The calibration values are out of range:\nSensor L out of range\nSave them anyway?";
    sim.clearRequests();
    // Declining comes before any admin request, so no password is asked here and the prompt still
    // appears in the second round.
    app.popups.expectConfirm("Warning", question, false);
    press(CAL_Save);
    app.popups.verify();
    EXPECT_EQ(requestsOf(sim, kCmdWriteSettings), 0);

    app.popups.expectConfirm("Warning", question, true)
        .expect(PopupKind::Prompt, kPasswordTitle, kPasswordText, 1, kControllerAdminCode);
    press(CAL_Save);
    app.popups.verify();
    // Once confirmed, 1300 is stored as entered, although the limit is 1250.
    EXPECT_EQ(readSettingsFile(settingsFile()).calSensorLow, 1300);
}

TEST_F(Calibration, FailedWriteIsReported)
{
    Simulator &sim = open();
    // Gets the password prompt out of the way, so that the save below raises just the two failure
    // messages.
    pressAskingPassword(CAL_SearchL);
    SimFaults faults;
    faults.errorReplyCmd = kCmdWriteSettings;
    faults.errorCode = 1;
    sim.setFaults(faults);
    sim.clearRequests();
    // The link-failure question comes from the exchange; the save reports its own failure once.
    app.popups.expectConfirm("Error", "Communication error - EXIT program?", false)
        .expectMessage("Error", "Write settings failed!");
    press(CAL_Save);
    app.popups.verify();
    EXPECT_EQ(requestsOf(sim, kCmdBeep), 0);
}

TEST_F(Calibration, FactoryCalibrationIsShownAndComputedNotSent)
{
    FactoryRecord factory{};
    factory.factCalPressureHigh = 1000;
    factory.factCalPressureLow = 0;
    factory.factCalSensorHigh = 3000;
    factory.factCalSensorLow = 500;
    OnlineStart how;
    // The file must exist before open(), because the controller is started with it there.
    how.controller.factoryFile = writeFactoryFile(dir, factory);
    Simulator &sim = open(how);
    sim.clearRequests();
    press(CAL_calFactory);
    EXPECT_EQ(ctrlInt(panels.cal, CAL_CalV_H), 3000);
    EXPECT_EQ(ctrlInt(panels.cal, CAL_CalV_L), 500);
    EXPECT_DOUBLE_EQ(ctrlDouble(panels.cal, CAL_CalP_H), 1000);
    // Same points as 1000 / 0 at 3000 / 500 above, so the same line is expected: factor 0.4,
    // offset 499.
    EXPECT_EQ(ctrlInt(panels.cal, CAL_NumDruckOffs), 499);
    EXPECT_NEAR(ctrlDouble(panels.cal, CAL_NumDruckFakt), 0.4, 1e-6);
    EXPECT_EQ(requestsOf(sim, kCmdWriteSettings), 0);
}
