/*
 * Turns a true pressure into converter counts along a straight line, and turns a raw reading back
 * into mbar through a two-point calibration.
 */
#include "sensor.h"

#include <algorithm>
#include <cmath>

double sensorRaw(double pressure)
{
    return kSensorCountsAtZero + kSensorCountsPerMbar * pressure;
}

uint16_t converterCounts(double raw)
{
    return uint16_t(std::lround(std::clamp(raw, 0.0, kSensorFullScale)));
}

uint16_t sensorCounts(double pressure)
{
    return converterCounts(sensorRaw(pressure));
}

std::optional<double> calibratedPressure(const SimCalibration &calibration, double raw)
{
    const double counts = double(calibration.sensorHigh) - double(calibration.sensorLow);
    const double span = double(calibration.pressureHigh) - double(calibration.pressureLow);
    // A NaN or infinite calibration pressure makes span non-finite and gives nothing too.
    if (counts == 0 || span == 0 || !std::isfinite(span))
        return std::nullopt;
    // With 0 mbar at 400 and 1000 mbar at 3400, raw 1900 gives 1500 * 1000 / 3000 = 500 mbar.
    return calibration.pressureLow + (raw - calibration.sensorLow) * span / counts;
}
