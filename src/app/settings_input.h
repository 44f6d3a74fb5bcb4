#pragma once

#include <string>

// The fields of the settings editor that take typed text: the ramp time of the
// Automatic page and the cells of the program table. A field the user left as the
// working record shows it is kept as it is, whatever it holds.

// The range of a program step's pressure, as of the mode pages' Set Pressure fields.
inline constexpr double kStepPressureMin = 0;
inline constexpr double kStepPressureMax = 1600;

// Whether every such field holds a value the record can take. The first that does
// not is reported in a box that names it, followed by nothingDone ("Nothing was sent.").
bool typedSettingsValid(const std::string &nothingDone);
