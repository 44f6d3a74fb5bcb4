#pragma once

#include "device/records.h"

#include <string>

// The controller's two stored records, kept in files when the options name them.
// A file that exists is loaded at start and must hold exactly the record; every
// change is written through at once, so the files survive a killed simulator.
class SimRecords {
public:
    SimRecords(std::string settingsFile, std::string factoryFile);

    // False with error set when a named file exists but cannot be used.
    bool load(std::string &error);

    const SettingsRecord &settings() const { return settings_; }
    const FactoryRecord &factory() const { return factory_; }
    void writeSettings(const SettingsRecord &record);
    void writeFactory(const FactoryRecord &record);
    // The settings as delivered, with the factory calibration as active calibration.
    void resetSettingsToFactory();

    static SettingsRecord defaultSettings();
    static FactoryRecord defaultFactory();

private:
    void saveSettings() const;
    void saveFactory() const;

    const std::string settingsFile_;
    const std::string factoryFile_;
    SettingsRecord settings_;
    FactoryRecord factory_;
};
