/*
 * Keeps the settings and factory records in memory and mirrors each to an optional file as the raw
 * bytes of its struct. The constructor fills in defaults, load() replaces them from the files that
 * exist, and each later write or reset changes the memory first and then saves the whole record.
 * An empty path leaves that record in memory only.
 */
#include "device_records.h"

#include "sensor.h"

#include "platform/input_file.h"
#include "platform/whole_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace {

bool readExact(const std::string &path, void *record, size_t size, std::string &error)
{
    struct stat status {};
    // Only a missing file counts as success. Other stat failures go on to the open below, which
    // has to produce the error text.
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
        return true;   // not there yet: the defaults stay and the first change creates it
    // The record size is also the read limit, so a larger file is refused here and the size
    // comparison below catches a shorter one.
    const std::unique_ptr<InputFile> file = InputFile::open(path, int64_t(size), error);
    const std::optional<std::string> bytes = file ? file->readAll(error) : std::nullopt;
    if (!bytes)
        return false;
    if (bytes->size() != size) {
        error = path + ": holds " + std::to_string(bytes->size()) + " bytes, a record has " + std::to_string(size);
        return false;
    }
    // Reached only with exactly size bytes in hand, so a file that fails leaves the record as it
    // was.
    std::memcpy(record, bytes->data(), size);
    return true;
}

void writeExact(const std::string &path, const void *record, size_t size)
{
    // A failed save is reported on stderr only: the caller is not told, and the record in memory
    // keeps its new value.
    std::string error;
    if (!path.empty() && !writeWholeFile(path, std::string_view(static_cast<const char *>(record), size), error))
        std::fprintf(stderr, "trm440-sim: %s\n", error.c_str());
}

} // namespace

SimRecords::SimRecords(std::string settingsFile, std::string factoryFile)
    : settingsFile_(std::move(settingsFile)),
      factoryFile_(std::move(factoryFile)),
      settings_(defaultSettings()),
      factory_(defaultFactory())
{
}

bool SimRecords::load(std::string &error)
{
    // Settings are loaded first, so they may already be replaced when the factory file turns out
    // to be unusable.
    if (!settingsFile_.empty() && !readExact(settingsFile_, &settings_, sizeof settings_, error))
        return false;
    return factoryFile_.empty() || readExact(factoryFile_, &factory_, sizeof factory_, error);
}

void SimRecords::writeSettings(const SettingsRecord &record)
{
    settings_ = record;
    saveSettings();
}

void SimRecords::writeFactory(const FactoryRecord &record)
{
    factory_ = record;
    saveFactory();
}

void SimRecords::resetSettingsToFactory()
{
    // The defaults must go in before the four calibration values, or they would overwrite them.
    // Everything else, the program steps included, returns to the built-in values rather than to
    // anything in the factory record.
    settings_ = defaultSettings();
    settings_.calPressureHigh = factory_.factCalPressureHigh;
    settings_.calPressureLow = factory_.factCalPressureLow;
    settings_.calSensorHigh = factory_.factCalSensorHigh;
    settings_.calSensorLow = factory_.factCalSensorLow;
    saveSettings();
}

void SimRecords::saveSettings() const
{
    writeExact(settingsFile_, &settings_, sizeof settings_);
}

void SimRecords::saveFactory() const
{
    writeExact(factoryFile_, &factory_, sizeof factory_);
}

// Values a controller leaves the factory with: the panel defaults, a short
// three-step program, and a calibration that matches the fitted sensor.
SettingsRecord SimRecords::defaultSettings()
{
    // Value-initialised, so fields not named below, and the program steps after the third, are
    // zero.
    SettingsRecord record{};
    record.manuSetpoint = 100;
    record.autoRampTime = 3600;
    record.autoDetectGradient = -100;
    record.autoCycles = 1;
    record.autoMaxSpeed = 50;
    record.progSteps[0] = {120, 600};
    record.progSteps[1] = {180, 200};
    record.progSteps[2] = {300, 50};
    record.progCycles = 1;
    record.progStepCount = 3;
    record.multiSetpoint = 100;
    record.multiPressureRise = 50;
    record.cleaningTime = 120;
    record.calPressureHigh = kSensorCalPressureHigh;
    record.calPressureLow = kSensorCalPressureLow;
    record.calSensorHigh = sensorCounts(kSensorCalPressureHigh);
    record.calSensorLow = sensorCounts(kSensorCalPressureLow);
    record.hysteresis = 10;
    record.sleepTime = 60;
    record.waterTime = 60;
    record.allowVent = 1;
    return record;
}

FactoryRecord SimRecords::defaultFactory()
{
    FactoryRecord record{};
    record.interval = 10800000;
    // The same two calibration points as in defaultSettings(), so a reset with an unchanged
    // factory record gives the default calibration again.
    record.factCalPressureHigh = kSensorCalPressureHigh;
    record.factCalPressureLow = kSensorCalPressureLow;
    record.factCalSensorHigh = sensorCounts(kSensorCalPressureHigh);
    record.factCalSensorLow = sensorCounts(kSensorCalPressureLow);
    record.calAllowed = 1;
    record.numMot = 4;
    // strncpy stops at the end of the field and fills whatever the name leaves over with zeros.
    std::strncpy(record.deviceName, "TRM440", sizeof record.deviceName);
    return record;
}
