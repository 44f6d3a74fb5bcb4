#pragma once

// The fields of the two records whose value the screen converts on the way from a
// record to the controls and back. Everything else a record holds goes back out
// byte for byte after a read and an untouched send, save or load: this is the
// whole list of what a round trip through the editors may change.

#include "device/records.h"

#include <cstddef>
#include <vector>

struct SettingsConversion {
    const char *field;
    size_t offset;
    size_t size;
    // The field as it comes back from the screen.
    void (*convert)(SettingsRecord &record);
};

struct FactoryConversion {
    const char *field;
    size_t offset;
    size_t size;
    void (*convert)(FactoryRecord &record);
};

// For the current profile.
std::vector<SettingsConversion> settingsScreenConversions();
std::vector<FactoryConversion> factoryScreenConversions();

// The record as it comes back from the screen: every conversion applied.
SettingsRecord settingsThroughScreen(SettingsRecord record);
FactoryRecord factoryThroughScreen(FactoryRecord record);
