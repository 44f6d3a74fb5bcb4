// The physical side of the simulated controller, seen through its commands:
// pumping, venting, holding, setpoints, the program table, the sensor reading
// and its calibration, and the I/O state.
#include "device_records.h"

#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace simtest;

constexpr double kAtmosphere = 1013.25;
constexpr double kPumpTime = 12;   // s, time constant of the pump-down

class SimVacuumModel : public SimDeviceTest {
protected:
    // Modes used in these tests are 1 for a manual run, 3 for the program, and 6 and 7 for the
    // calibration searches. Mode 0 stops and is sent directly.
    void start(uint8_t mode)
    {
        grant(2);
        ASSERT_EQ(talk(0x0400, {mode})->cmd, 0x0400);
    }

    float pressure() { return readFloat(0x0200); }
    float setpoint() { return readFloat(0x0302); }
    int state() { return talk(0x0300)->payload.at(0); }
    Bytes io() { return talk(0x0301)->payload; }
    // Byte 5 holds the outputs: bit 0x01 is the motor, 0x02 the vacuum valve and 0x04 the vent
    // valve.
    uint8_t outputs() { return io().at(5); }

    void writeSettings(const SettingsRecord &settings)
    {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&settings);
        ASSERT_EQ(talk(0x0100, Bytes(bytes, bytes + sizeof settings))->cmd, 0x0100);
    }
};

TEST_F(SimVacuumModel, PumpsDownExponentiallyTowardTheSetpoint)
{
    EXPECT_NEAR(pressure(), kAtmosphere, 1);
    start(1);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(setpoint(), 100.0f);
    EXPECT_EQ(outputs() & 0x03, 0x03);   // motor and vacuum valve
    for (int t = 6; t <= 60; t += 6) {
        // advanceClock moves the model's time, so minutes of pumping need no real waiting.
        sim->advanceClock(6);
        // After 12 s, one time constant, 1/e of the 913.25 mbar above the setpoint is left, about
        // 436 mbar in all; after 60 s it is about 106 mbar.
        const double expected = 100 + (kAtmosphere - 100) * std::exp(-t / kPumpTime);
        EXPECT_NEAR(pressure(), expected, 3) << "after " << t << " s";
    }
    sim->advanceClock(120);
    EXPECT_NEAR(pressure(), 100, 1);
    EXPECT_EQ(outputs() & 0x02, 0);      // the valve closes at the setpoint
}

TEST_F(SimVacuumModel, AStoppedVesselHolds)
{
    start(1);
    // After 20 s the pressure is near 272 mbar, well away from both the setpoint and the
    // atmosphere, so a drift either way would show.
    sim->advanceClock(20);
    ASSERT_EQ(talk(0x0400, {0})->cmd, 0x0400);
    const float stopped = pressure();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(outputs() & 0x07, 0);
    sim->advanceClock(300);
    EXPECT_NEAR(pressure(), stopped, 1);
}

TEST_F(SimVacuumModel, VentingRisesToTheAtmosphere)
{
    start(1);
    sim->advanceClock(60);
    ASSERT_EQ(talk(0x0400, {0})->cmd, 0x0400);
    ASSERT_LT(pressure(), 120);
    // The first byte selects the outputs to change and the second gives their new state: {4, 4}
    // opens the vent valve and {4, 0} closes it.
    ASSERT_EQ(talk(0x0401, {4, 4})->cmd, 0x0401);
    EXPECT_EQ(outputs() & 0x04, 0x04);
    sim->advanceClock(3);
    // The range shows that venting takes time: after 3 s the pressure has left the 106 mbar or so
    // but not yet reached the atmosphere.
    const float early = pressure();
    EXPECT_GT(early, 500);
    EXPECT_LT(early, 900);
    sim->advanceClock(30);
    EXPECT_NEAR(pressure(), kAtmosphere, 1);
    ASSERT_EQ(talk(0x0401, {4, 0})->cmd, 0x0401);
    EXPECT_EQ(outputs() & 0x04, 0);
}

// The payload is a signed 16-bit value and a kind. Kind 1 adds to the setpoint, so 100 becomes 110
// and then 109; kind 0 sets it, here to 0; kind 2 is refused with error 6.
TEST_F(SimVacuumModel, SetpointStepsAndValues)
{
    EXPECT_EQ(errorCode(talk(0x040A, le16(1) + Bytes{1})), 3);   // no mode running
    start(1);
    ASSERT_EQ(talk(0x040A, le16(10) + Bytes{1})->cmd, 0x040A);
    EXPECT_EQ(setpoint(), 110.0f);
    ASSERT_EQ(talk(0x040A, le16(uint16_t(-1)) + Bytes{1})->cmd, 0x040A);
    EXPECT_EQ(setpoint(), 109.0f);
    ASSERT_EQ(talk(0x040A, le16(0) + Bytes{0})->cmd, 0x040A);
    EXPECT_EQ(setpoint(), 0.0f);
    EXPECT_EQ(errorCode(talk(0x040A, le16(5) + Bytes{2})), 6);
    sim->advanceClock(180);
    EXPECT_LT(pressure(), 3);   // pumped to the pump's best
}

TEST_F(SimVacuumModel, SetpointTakesTheActualPressure)
{
    EXPECT_EQ(errorCode(talk(0x040B)), 3);
    start(1);
    sim->advanceClock(20);
    const float before = pressure();
    ASSERT_EQ(talk(0x040B)->cmd, 0x040B);
    EXPECT_NEAR(setpoint(), before, 2);
    // With the old setpoint of 100 the pressure would be near 101 mbar after these 60 s. Staying
    // near 272 shows that the new one controls the valve.
    sim->advanceClock(60);
    EXPECT_NEAR(pressure(), before, 3);   // held there
}

TEST_F(SimVacuumModel, ProgramFollowsItsTableAndEnds)
{
    // The steps end at 120, 300 and 600 s. The clock is read at 100, 160 and 360 s, once in each
    // step, and at 610 s, just past the end. The vessel then holds its 50 mbar and is not vented.
    start(3);   // 120 s at 600 mbar, 180 s at 200 mbar, 300 s at 50 mbar
    sim->advanceClock(100);
    EXPECT_EQ(setpoint(), 600.0f);
    EXPECT_NEAR(pressure(), 600, 2);
    sim->advanceClock(60);
    EXPECT_EQ(setpoint(), 200.0f);
    sim->advanceClock(200);
    EXPECT_EQ(setpoint(), 50.0f);
    EXPECT_EQ(state(), 3);
    sim->advanceClock(250);
    EXPECT_EQ(state(), 0);
    EXPECT_NEAR(pressure(), 50, 2);
}

TEST_F(SimVacuumModel, ManualRunVentsAtItsEndWhenSetUp)
{
    grant(2);
    SettingsRecord settings = SimRecords::defaultSettings();
    // The hold time counts from the start of the run, not from reaching the setpoint: at 89 s it
    // still runs, at 91 s it has ended and the vent valve is open.
    settings.manuHoldTime = 90;
    settings.manuVentAtEnd = 1;
    writeSettings(settings);
    start(1);
    sim->advanceClock(89);
    EXPECT_EQ(state(), 1);
    sim->advanceClock(2);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(outputs() & 0x04, 0x04);
    sim->advanceClock(30);
    EXPECT_NEAR(pressure(), kAtmosphere, 1);
}

TEST_F(SimVacuumModel, CalibrationSearchesEvacuateAndVent)
{
    start(6);
    sim->advanceClock(120);
    EXPECT_LT(pressure(), 3);
    // Mode 7 is entered straight from mode 6, without a stop between them. It stays active after
    // the atmosphere is reached.
    ASSERT_EQ(talk(0x0400, {7})->cmd, 0x0400);
    sim->advanceClock(30);
    EXPECT_NEAR(pressure(), kAtmosphere, 1);
    EXPECT_EQ(state(), 7);
}

// The raw reading is the sensor's line; the pressure is that reading through the
// active calibration of the settings.
TEST_F(SimVacuumModel, SensorReadingFollowsTheCalibration)
{
    start(1);
    sim->advanceClock(300);
    const Bytes adc = talk(0x0201)->payload;
    ASSERT_EQ(adc.size(), 8u);
    // The sensor gives 400 counts at 0 mbar and 3 more for each mbar, so 100 mbar reads 700.
    EXPECT_NEAR(get16(adc, 0), 400 + 3 * 100, 2);
    EXPECT_NEAR(pressure(), 100, 1);

    SettingsRecord settings = SimRecords::defaultSettings();
    settings.calPressureLow = 10;     // the same counts now read 10 mbar more
    settings.calPressureHigh = 1010;
    writeSettings(settings);
    // No time is advanced after the write, so the vessel is unchanged: the pressure moves with the
    // calibration while the raw counts stay at 700.
    EXPECT_NEAR(pressure(), 110, 1);
    EXPECT_NEAR(get16(talk(0x0201)->payload, 0), 700, 2);
}

TEST_F(SimVacuumModel, IoStateShowsKeyEncoderDacAndInputs)
{
    SimOptions options = defaultOptions();
    options.inputs = 0x05;
    // The inputs are a start option, so the simulator from SetUp is replaced. No level is granted
    // afterwards, and the key and output commands below are still carried out.
    startSim(options);
    ASSERT_EQ(talk(0x0402, {64})->cmd, 0x0402);
    ASSERT_EQ(talk(0x0402, {64})->cmd, 0x0402);
    ASSERT_EQ(talk(0x0402, {128})->cmd, 0x0402);
    ASSERT_EQ(talk(0x0403, le16(4095))->cmd, 0x0403);
    // Mask 31 selects all five outputs; 0x19 turns on bits 0x01, 0x08 and 0x10 and turns the two
    // valves off.
    ASSERT_EQ(talk(0x0401, {31, 0x19})->cmd, 0x0401);
    const Bytes state = io();
    // Read as signed, because more down than up steps take the count below zero.
    EXPECT_EQ(int16_t(get16(state, 0)), 1);   // encoder: up, up, down
    EXPECT_EQ(get16(state, 2), 4095);
    EXPECT_EQ(state[4], 128);
    EXPECT_EQ(state[5] & 0x1F, 0x19);
    EXPECT_EQ(state[6], 0);
    EXPECT_EQ(state[7], 0x05);
    sim->advanceClock(1);
    EXPECT_EQ(io()[4], 0);                    // the key is let go
    EXPECT_EQ(errorCode(talk(0x0405, {101})), 6);
    EXPECT_EQ(errorCode(talk(0x0402, {0})), 6);
}

// Key 64 raises the setpoint by 1 mbar and key 128 lowers it: 100, 101, then two steps down to 99.
TEST_F(SimVacuumModel, UpAndDownKeysStepTheManualSetpoint)
{
    start(1);
    ASSERT_EQ(talk(0x0402, {64})->cmd, 0x0402);
    EXPECT_EQ(setpoint(), 101.0f);
    ASSERT_EQ(talk(0x0402, {128})->cmd, 0x0402);
    ASSERT_EQ(talk(0x0402, {128})->cmd, 0x0402);
    EXPECT_EQ(setpoint(), 99.0f);
}

TEST_F(SimVacuumModel, ClockRunsAndIsSet)
{
    grant(2);
    // The bytes are day, month, year, hour, minute and second. Two seconds before midnight on 28
    // February, a step of 3 s must carry through every field up to the day.
    ASSERT_EQ(talk(0x0407, {28, 2, 24, 23, 59, 58})->cmd, 0x0407);
    sim->advanceClock(3);
    const Bytes clock = talk(0x0406)->payload;
    EXPECT_EQ(clock, (Bytes{29, 2, 24, 0, 0, 1}));   // 2024 is a leap year
    // April has 30 days, and the hour in the next line ends at 23; both are refused with error 6.
    EXPECT_EQ(errorCode(talk(0x0407, {31, 4, 24, 0, 0, 0})), 6);
    EXPECT_EQ(errorCode(talk(0x0407, {1, 1, 24, 24, 0, 0})), 6);
}

} // namespace
