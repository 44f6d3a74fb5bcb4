#pragma once

// Settings the editor's controls cannot take (from a file of any bytes, or from a
// controller) go out only when the user says so.

#include "device/records.h"

#include <optional>
#include <string>

// The first value of record, in the order of the field table, that its control on
// the settings pages cannot take, as "manuSetpoint: -527350 mbar (the editor takes
// 0 to 1600)"; nothing when every value fits. The calibration values are left to the
// calibration's own check.
std::optional<std::string> firstValueOutOfRange(const SettingsRecord &record);

// True when record may be sent: every value fits, or the user answered Yes to
// "Send anyway?" (No is the default).
bool sendConfirmed(const SettingsRecord &record);
