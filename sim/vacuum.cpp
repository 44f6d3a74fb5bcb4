/*
 * Models the vessel's pressure under the controller's running mode. advanceTo() cuts elapsed time
 * into steps and finishes a mode when its time is up; within a step the pressure follows from
 * outputs(), which depend on the mode, the manual bits and the target. Automatic and program
 * setpoints are computed from the time since the run began, manual ones are stored. Commands work
 * at the model's own clock, so callers advance it first. The settings are held by reference: they
 * must outlive the model, and changes reach a running mode.
 */
#include "vacuum.h"

#include "sensor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kMaxStep = 1.0;             // s, longest step with unchanged rules
constexpr double kUltimatePressure = 1.5;    // mbar, the best the pump reaches
constexpr double kPumpTimeConstant = 12;     // s
constexpr double kVentTimeConstant = 3;      // s
constexpr double kRiseRate = 0.5;            // mbar/s, air let in toward a raised setpoint
constexpr double kValveBand = 0.5;           // mbar above target at which the vacuum valve closes
constexpr double kFullSpeedSpan = 50;        // mbar above target for full pump speed
constexpr double kMinSpeed = 10;             // %, slowest running speed
constexpr double kBoilingPressure = 240;     // mbar, where the automatic mode finds boiling
constexpr double kDefaultGradient = 100;     // mbar/min, when the settings hold none
constexpr double kMaxSetpoint = 1600;        // mbar
constexpr double kSensorNoise = 0.5;         // counts
constexpr double kKeyHeld = 0.5;             // s a simulated key stays reported
constexpr uint8_t kKeyUp = 64;
constexpr uint8_t kKeyDown = 128;

bool pumpsToSetpoint(int mode)
{
    return mode == kModeManual || mode == kModeAutomatic || mode == kModeProgram || mode == kModeMultiPump ||
           mode == kModeCalLow;
}

bool holdsSetpoint(int mode)
{
    return mode == kModeManual || mode == kModeMultiPump;
}

} // namespace

SimVacuum::SimVacuum(const SettingsRecord &settings, uint32_t seed)
    : settings_(settings), random_(seed), setpoint_(settings.manuSetpoint), boilingPressure_(kBoilingPressure)
{
}

void SimVacuum::advanceTo(double now)
{
    while (now_ < now) {
        // From 10 s to 12.5 s with a mode ending at 11.4 s, the steps are 1 and 0.4 s, then the
        // mode finishes, then 1 and 0.1 s follow in idle.
        const double end = modeEnd();
        if (end <= now_) {
            finishMode(true);
            continue;
        }
        const double seconds = std::min({kMaxStep, now - now_, end - now_});
        step(seconds);
        now_ += seconds;
    }
    // The loop stops on reaching now, so a mode ending at just that moment is finished here.
    if (modeEnd() <= now_)
        finishMode(true);
}

bool SimVacuum::startMode(int mode)
{
    if (mode == kModeIdle) {
        stop();
        return true;
    }
    if (mode < kModeManual || mode > kModeCalHigh)
        return false;
    // A mode still running is replaced without finishMode(), so neither its venting at the end nor
    // its water run-on takes place.
    mode_ = mode;
    modeStart_ = now_;
    startPressure_ = pressure_;
    boilingPressure_ = kBoilingPressure;
    manualOutputs_ &= uint8_t(~kOutVent);   // a run starts with the vessel closed
    if (mode == kModeManual)
        setpoint_ = settings_.manuSetpoint;
    else if (mode == kModeMultiPump)
        setpoint_ = settings_.multiSetpoint;
    else if (mode == kModeCalLow)
        setpoint_ = 0;
    return true;
}

void SimVacuum::stop()
{
    if (mode_ != kModeIdle)
        finishMode(true);
}

void SimVacuum::restart()
{
    mode_ = kModeIdle;
    manualOutputs_ = 0;
    waterUntil_ = -1;
    dac_ = 0;
}

float SimVacuum::setpoint() const
{
    const double elapsed = now_ - modeStart_;
    switch (mode_) {
    case kModeAutomatic:
        return float(automaticSetpoint(elapsed));
    case kModeProgram:
        return float(programSetpoint(elapsed));
    default:
        return float(setpoint_);
    }
}

bool SimVacuum::changeSetpoint(int value, bool relative)
{
    if (!holdsSetpoint(mode_))
        return false;
    setpoint_ = std::clamp(relative ? setpoint_ + value : double(value), 0.0, kMaxSetpoint);
    return true;
}

bool SimVacuum::setpointToActual(double measured)
{
    if (holdsSetpoint(mode_)) {
        setpoint_ = std::clamp(measured, 0.0, kMaxSetpoint);
        return true;
    }
    if (mode_ != kModeAutomatic)
        return false;
    // The ramp starts again from here, without a new search for the boiling point.
    boilingPressure_ = measured;
    // Equal start and boiling pressures make boilingSearchSeconds() zero; the new start time also
    // moves the end of the run.
    startPressure_ = measured;
    modeStart_ = now_;
    return true;
}

void SimVacuum::setOutputs(uint8_t mask, uint8_t states)
{
    manualOutputs_ = uint8_t((manualOutputs_ & ~mask) | (states & mask));
}

uint8_t SimVacuum::outputs() const
{
    uint8_t bits = manualOutputs_;
    if (pumpsToSetpoint(mode_)) {
        bits |= kOutMotor;
        // With a target of 100 mbar the valve is open at 100.6 and closed at 100.4, while the
        // motor keeps running.
        if (pressure_ > target() + kValveBand)
            bits |= kOutVacuumValve;
    } else if (mode_ == kModeCleaning) {
        bits |= kOutMotor | kOutVent;
    } else if (mode_ == kModeCalHigh) {
        bits |= kOutVent;
    }
    const bool running = mode_ != kModeIdle;
    // Cooling mode 0 runs water all the time, 1 during a run, 2 also for waterTime after it; other
    // values leave it to the manual bits.
    const bool water = settings_.coolingMode == 0 || (settings_.coolingMode == 1 && running) ||
                       (settings_.coolingMode == 2 && (running || now_ < waterUntil_));
    if (water)
        bits |= kOutWater;
    return bits;
}

uint8_t SimVacuum::speed() const
{
    // Cleaning has the vent open, which pumping() rejects, so it is answered before that test.
    if (mode_ == kModeCleaning)
        return 100;
    if (!pumping())
        return 0;
    const double maxSpeed = mode_ == kModeAutomatic ? settings_.autoMaxSpeed : 100.0;
    const double wanted = 100 * (pressure_ - target()) / kFullSpeedSpan;
    // At 20 mbar above target the result is 40 %; at 2 mbar the computed 4 % rises to the 10 %
    // minimum. A maximum below 10 lowers that minimum too, as std::clamp needs its bounds in
    // order.
    return uint8_t(std::lround(std::clamp(wanted, std::min(kMinSpeed, maxSpeed), maxSpeed)));
}

void SimVacuum::pressKey(uint8_t key)
{
    key_ = key;
    keyAt_ = now_;
    const int direction = key == kKeyUp ? 1 : key == kKeyDown ? -1 : 0;
    encoder_ = int16_t(encoder_ + direction);
    if (direction != 0)
        changeSetpoint(direction, true);
}

uint8_t SimVacuum::keyCode() const
{
    return keyAt_ >= 0 && now_ - keyAt_ < kKeyHeld ? key_ : 0;
}

double SimVacuum::noisySensorRaw()
{
    return sensorRaw(pressure_) + noise(kSensorNoise);
}

double SimVacuum::noise(double sigma)
{
    return std::normal_distribution<double>(0, sigma)(random_);
}

double SimVacuum::modeEnd() const
{
    switch (mode_) {
    case kModeManual:
        return settings_.manuHoldTime > 0 ? modeStart_ + settings_.manuHoldTime : kNever;
    case kModeCleaning:
        return modeStart_ + settings_.cleaningTime;
    case kModeProgram:
        return modeStart_ + programCycleSeconds() * std::max<int>(1, settings_.progCycles);
    case kModeAutomatic:
        if (settings_.autoRampTime == 0)
            return kNever;
        return modeStart_ + boilingSearchSeconds() + double(settings_.autoRampTime) * std::max<int>(1, settings_.autoCycles);
    default:
        return kNever;
    }
}

double SimVacuum::target() const
{
    // A setpoint of 0, as in low calibration, is approached only down to 1.5 mbar. Outside the
    // pumping modes that floor is what a manually opened pump path heads for.
    return pumpsToSetpoint(mode_) ? std::max<double>(setpoint(), kUltimatePressure) : kUltimatePressure;
}

bool SimVacuum::venting() const
{
    return (outputs() & kOutVent) != 0;
}

bool SimVacuum::pumping() const
{
    constexpr uint8_t kPumpPath = kOutMotor | kOutVacuumValve;
    return !venting() && (outputs() & kPumpPath) == kPumpPath;
}

void SimVacuum::step(double seconds)
{
    if (venting()) {
        pressure_ = kAtmosphere + (pressure_ - kAtmosphere) * std::exp(-seconds / kVentTimeConstant);
        return;
    }
    const double goal = target();
    if (pumping() && pressure_ > goal) {
        // The excess over the goal shrinks by the factor e every 12 s: 1000 mbar above it become
        // about 368.
        pressure_ = goal + (pressure_ - goal) * std::exp(-seconds / kPumpTimeConstant);
        return;
    }
    // At 99 mbar with a goal of 100, one second brings 99.5, and there the band ends the rise.
    if (pumpsToSetpoint(mode_) && pressure_ < goal - kValveBand)
        pressure_ = std::min(goal, pressure_ + kRiseRate * seconds);
}

void SimVacuum::finishMode(bool ventIfSetUp)
{
    const bool ventAtEnd = (mode_ == kModeManual && settings_.manuVentAtEnd) ||
                           (mode_ == kModeAutomatic && settings_.autoVentAtEnd) ||
                           (mode_ == kModeProgram && settings_.progVentAtEnd);
    // The vent bit goes into the manual outputs, so the valve stays open in idle until a new run
    // or an outputs command clears it.
    if (ventIfSetUp && ventAtEnd && settings_.allowVent)
        manualOutputs_ |= kOutVent;
    if (settings_.coolingMode == 2)
        waterUntil_ = now_ + settings_.waterTime;
    // Must come before the switch to idle, because setpoint() picks its formula by mode; this
    // keeps the last computed value.
    setpoint_ = setpoint();
    mode_ = kModeIdle;
}

double SimVacuum::detectionGradient() const
{
    return settings_.autoDetectGradient != 0 ? std::fabs(settings_.autoDetectGradient) : kDefaultGradient;
}

double SimVacuum::boilingSearchSeconds() const
{
    // From 1013.25 mbar down to 240 at 100 mbar/min takes about 464 s; a start at or below the
    // boiling pressure needs no search.
    return std::max(0.0, startPressure_ - boilingPressure_) / detectionGradient() * 60;
}

double SimVacuum::programCycleSeconds() const
{
    double cycle = 0;
    for (int i = 0; i < usedProgramSteps(settings_); ++i)
        cycle += settings_.progSteps[i].stepTime;
    return cycle;
}

double SimVacuum::programSetpoint(double elapsed) const
{
    const int steps = usedProgramSteps(settings_);
    const double cycle = programCycleSeconds();
    if (cycle <= 0)
        return setpoint_;
    // Folds the time into one cycle: with steps of 30 s and 50 s, 130 s is 50 s into the second
    // cycle, hence 20 s into its second step.
    double within = std::fmod(elapsed, cycle);
    for (int i = 0; i < steps; ++i) {
        if (within < settings_.progSteps[i].stepTime)
            return settings_.progSteps[i].stepPressure;
        within -= settings_.progSteps[i].stepTime;
    }
    return settings_.progSteps[steps - 1].stepPressure;
}

// Searches downward at the detection gradient until boiling sets in, then runs
// the distillation ramp from there.
double SimVacuum::automaticSetpoint(double elapsed) const
{
    const double search = boilingSearchSeconds();
    if (elapsed < search)
        return startPressure_ - detectionGradient() * elapsed / 60;
    // A boiling pressure of 240 with a ramp of -60 mbar over 600 s gives 210 mbar after 300 s;
    // past 600 s the end value holds. A ramp time of 0 applies the whole change at once.
    const double ramp = settings_.autoRampTime > 0 ? std::min(1.0, (elapsed - search) / settings_.autoRampTime) : 1.0;
    return std::max(0.0, boilingPressure_ + settings_.autoRampPressure * ramp);
}
