/*
 * Joins the parts of the simulated controller and keeps them in step with simulator time. update()
 * carries the vacuum model from where it stopped to the present and takes the log samples that
 * fall due on the way; traceLine() and restart() call it before they go on. Measured pressure is a
 * noisy raw reading converted by the calibration in the records.
 */
#include "device.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kDay = 86400;

SimLogSample sampleOf(SimDevice &device)
{
    return {device.measuredPressure(), device.vacuum.setpoint(), device.vacuum.outputs(), device.vacuum.speed()};
}

} // namespace

// Members are initialised in the order they are declared, and vacuum reads records.settings(), so
// records must stay declared before vacuum.
SimDevice::SimDevice(const SimOptions &options, SimAccessConfig accessConfig)
    : identity(options.identity),
      softwareVersion(options.softwareVersion),
      hardwareVersion(options.hardwareVersion),
      bootVersion(options.bootVersion),
      notice(options.notice),
      mac(options.mac),
      errors(options.errors),
      inputs(options.inputs),
      clock(!options.clockStopped),
      records(options.settingsFile, options.factoryFile),
      vacuum(records.settings(), options.seed),
      access(std::move(accessConfig), options.userCode, options.adminCode, options.wrongPasswordsBeforeDelay,
             options.passwordDelay),
      logs(options.logInterval),
      runtimeAtZero(options.operatingSeconds)
{
    if (options.earlierLogs)
        logs.addEarlierFiles(calendar.read(-kDay));
}

double SimDevice::update()
{
    const double now = clock.now();
    for (;;) {
        // Checked before the time is, so a sample due exactly at the present is still taken. The
        // loop relies on record() moving the next sample time on.
        if (logs.nextSampleTime() <= vacuum.time()) {
            logs.record(sampleOf(*this));
            continue;
        }
        if (vacuum.time() >= now)
            return now;
        // Stops at whichever comes first: from 10, with a sample due at 20 and the present at 25,
        // the model goes to 20, is sampled, then goes on.
        vacuum.advanceTo(std::min(now, logs.nextSampleTime()));
        if (vacuum.mode() == kModeIdle)
            logs.stopRecording();
    }
}

double SimDevice::measuredPressure()
{
    const SettingsRecord &settings = records.settings();
    const FactoryRecord &factory = records.factory();
    // Read once, so a fallback below converts the same noisy value.
    const double raw = vacuum.noisySensorRaw();
    const SimCalibration active{settings.calPressureLow, settings.calSensorLow, settings.calPressureHigh,
                                settings.calSensorHigh};
    const SimCalibration fitted{factory.factCalPressureLow, factory.factCalSensorLow, factory.factCalPressureHigh,
                                factory.factCalSensorHigh};
    if (const auto pressure = calibratedPressure(active, raw))
        return *pressure;
    if (const auto pressure = calibratedPressure(fitted, raw))
        return *pressure;
    return (raw - kSensorCountsAtZero) / kSensorCountsPerMbar;
}

std::string SimDevice::traceLine()
{
    if (inBootLoader)
        return {};
    update();
    char line[64];
    std::snprintf(line, sizeof line, "TRM: p=%.1f mbar\r\n", measuredPressure());
    return line;
}

void SimDevice::restart(bool bootLoader)
{
    // Catches up first, so samples due before the restart are taken before recording stops.
    update();
    vacuum.restart();
    logs.stopRecording();
    access.restart();
    inBootLoader = bootLoader;
}

// Unset while the low digit of the fourth octet and the last two octets are zero.
bool SimDevice::macSet() const
{
    return (mac[3] & 0x0F) != 0 || mac[4] != 0 || mac[5] != 0;
}
