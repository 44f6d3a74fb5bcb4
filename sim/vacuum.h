#pragma once

#include "device/records.h"

#include <cstdint>
#include <random>

// Output bits of the controller; bit 2 is the vent valve the program drives.
enum SimOutput : uint8_t {
    kOutMotor = 1,
    kOutVacuumValve = 2,
    kOutVent = 4,
    kOutWater = 8,
    kOutTeach = 16,
};

// Mode numbers as the program sends them; the system state reports the running one.
enum SimMode : int {
    kModeIdle = 0,
    kModeManual = 1,
    kModeAutomatic = 2,
    kModeProgram = 3,
    kModeMultiPump = 4,
    kModeCleaning = 5,
    kModeCalLow = 6,
    kModeCalHigh = 7,
};

inline constexpr double kAtmosphere = 1013.25;   // mbar

// The vessel behind the controller, its pump, its valves and the controller's
// modes that drive them. Time only moves when advanceTo is called: the model is
// brought up to date lazily, when someone asks, in steps of at most a second
// during which pump, valves and setpoint stay as they were at the step's start.
// Pumping approaches the target exponentially; venting approaches the atmosphere;
// a vessel with nothing running holds its pressure.
class SimVacuum {
public:
    SimVacuum(const SettingsRecord &settings, uint32_t seed);

    void advanceTo(double now);
    double time() const { return now_; }

    // false for a mode number the controller does not have.
    bool startMode(int mode);
    // Stops the running mode; a mode stopped this way vents at its end as set up.
    void stop();
    // A restart of the controller: no mode, all outputs off, nothing vented.
    void restart();

    int mode() const { return mode_; }
    float setpoint() const;
    // Steps (relative) or sets the setpoint of a manual or multi-pump run; false otherwise.
    bool changeSetpoint(int value, bool relative);
    // Takes the measured pressure as setpoint (manual, multi-pump) or as the
    // boiling pressure the automatic mode works from; false in other modes.
    bool setpointToActual(double measured);

    void setOutputs(uint8_t mask, uint8_t states);
    uint8_t outputs() const;
    uint8_t speed() const;
    void pressKey(uint8_t key);
    uint8_t keyCode() const;
    int16_t encoder() const { return encoder_; }
    void setDac(uint16_t value) { dac_ = value; }
    uint16_t dac() const { return dac_; }

    double pressure() const { return pressure_; }
    // A raw sensor reading of the current pressure, with the sensor's noise.
    double noisySensorRaw();
    // A little noise for the other analogue values.
    double noise(double sigma);

private:
    double modeEnd() const;
    double target() const;
    bool pumping() const;
    bool venting() const;
    void step(double seconds);
    void finishMode(bool ventIfSetUp);
    double programCycleSeconds() const;
    double programSetpoint(double elapsed) const;
    double detectionGradient() const;      // mbar/min
    double boilingSearchSeconds() const;
    double automaticSetpoint(double elapsed) const;

    const SettingsRecord &settings_;
    std::mt19937 random_;
    double now_ = 0;
    double pressure_ = kAtmosphere;
    int mode_ = kModeIdle;
    double modeStart_ = 0;
    double setpoint_;                // held setpoint of manual and multi-pump runs, the last one when idle
    double boilingPressure_;         // where the automatic mode's ramp starts
    double startPressure_ = kAtmosphere;
    double waterUntil_ = -1;
    uint8_t manualOutputs_ = 0;      // as set by the outputs command
    uint8_t key_ = 0;
    double keyAt_ = -1;
    int16_t encoder_ = 0;
    uint16_t dac_ = 0;
};
