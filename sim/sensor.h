#pragma once

#include <cstdint>
#include <optional>

// The pressure sensor fitted to the simulated controller. Its raw reading, in
// counts of a 12-bit converter, is a straight line of the true pressure; the
// controller turns counts back into mbar with the two-point calibration of its
// settings, so a calibration taken on the running simulator reproduces the line.

inline constexpr double kSensorCountsAtZero = 400;
inline constexpr double kSensorCountsPerMbar = 3;
inline constexpr double kSensorFullScale = 4095;

// Calibration points the controller leaves the factory with.
inline constexpr float kSensorCalPressureLow = 0;
inline constexpr float kSensorCalPressureHigh = 1000;

// Raw reading for a true pressure, before the converter rounds and saturates.
double sensorRaw(double pressure);
// The converter's output for a raw reading: rounded and kept within 0 to 4095.
uint16_t converterCounts(double raw);
// Convenience: the converter's output at a true pressure.
uint16_t sensorCounts(double pressure);

struct SimCalibration {
    float pressureLow;
    uint16_t sensorLow;
    float pressureHigh;
    uint16_t sensorHigh;
};

// The pressure a calibration gives for a raw reading; nothing when its two
// points do not span a line (equal counts or equal pressures).
std::optional<double> calibratedPressure(const SimCalibration &calibration, double raw);
