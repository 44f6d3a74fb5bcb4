#pragma once

#include "access.h"
#include "clock.h"
#include "device_records.h"
#include "flash.h"
#include "logs.h"
#include "sensor.h"
#include "simulator.h"
#include "vacuum.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using SimMac = std::array<uint8_t, 6>;

// Everything the simulated controller knows and keeps, in one place. Not safe
// for threads of its own: SimController guards it.
struct SimDevice {
    SimDevice(const SimOptions &options, SimAccessConfig accessConfig);

    // Brings the vacuum model and the recording up to the present; returns the
    // simulator time it reached.
    double update();
    // The pressure the controller measures: a noisy sensor reading through the
    // active calibration (the factory one, or the sensor's own line, when the
    // active one spans no line).
    double measuredPressure();
    // The controller's own trace text, as it writes it on the serial line; the
    // boot loader writes none.
    std::string traceLine();
    // Restarts into the boot loader or the application.
    void restart(bool bootLoader);
    bool macSet() const;
    int64_t operatingSeconds(double now) const { return runtimeAtZero + int64_t(now); }

    std::string identity;
    std::string softwareVersion;
    std::string hardwareVersion;
    std::string bootVersion;
    std::string notice;
    SimMac mac{};
    std::vector<int32_t> errors;
    uint8_t inputs = 0;

    SimClock clock;
    SimCalendar calendar;
    SimRecords records;
    SimVacuum vacuum;
    SimAccess access;
    SimLogStore logs;
    SimFlash flash;

    bool inBootLoader = false;
    int64_t runtimeAtZero;          // operating seconds at simulator time 0
    uint16_t lastBeep = 0;          // ms
    uint8_t backlight = 100;        // %
};
