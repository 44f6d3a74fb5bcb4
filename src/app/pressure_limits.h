#pragma once

// The pressure display limits of the editors and the live view. The unit is fixed
// to mbar, so the limits are the same on every run.

// Upper limit of the pressure controls and of the live chart's pressure axis, mbar.
inline constexpr int kPressureLimit = 1100;

// Applies the limits: the hysteresis and the two calibration pressures get their
// ranges and show whole mbar; the live view's pressure range goes back to
// 0..kPressureLimit, and so does the chart's pressure axis.
void show_units();
