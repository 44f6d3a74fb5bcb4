#pragma once

// The fields of the two records whose value the screen converts on the way from a
// record to the controls and back: those the record fields table gives a unit
// factor in the current profile (whole minutes). Everything else a record holds goes
// back out byte for byte after a read and an untouched send, save or load, values
// no control can hold included: this is the whole list of what a round trip through
// the editors may change.

#include "device/records.h"

#include <cstddef>
#include <vector>

struct ScreenConversion {
    const char *field;
    size_t offset;
    size_t size;
    // What the screen does to the field, for the current profile.
    const char *conversion;
};
using SettingsConversion = ScreenConversion;
using FactoryConversion = ScreenConversion;

// For the current profile.
std::vector<SettingsConversion> settingsScreenConversions();
std::vector<FactoryConversion> factoryScreenConversions();

// The record as it comes back from the screen: every conversion applied.
SettingsRecord settingsThroughScreen(SettingsRecord record);
FactoryRecord factoryThroughScreen(FactoryRecord record);
