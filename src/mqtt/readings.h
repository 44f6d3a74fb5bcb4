#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one poll of a controller gave: the reads of the live view (pressure,
// setpoint) and the system state, which is the running mode's number.
struct StateSample {
    std::chrono::system_clock::time_point time;  // when the poll began
    float pressure = 0;
    std::optional<float> setpoint;  // absent when its read failed
    std::optional<int> state;       // absent when its read failed
    std::optional<bool> inService;  // with a gateway: whether a client's service session holds the poller off
};

// What the controller tells about itself, as the connection read-back shows it.
struct InfoSample {
    std::chrono::system_clock::time_point time;
    std::string version;   // "<identity> SV<software> HV<hardware> BV<boot loader>"
    std::string notice;
    std::string hardware;
    std::string mac;
    std::optional<int> operatingTime;  // seconds; absent in the boot loader
    std::vector<int32_t> errors;
};

// The software version of the version text ("V1.22" of "TR441 SVV1.22 HV…"); the
// whole first line when it has no SV part.
std::string softwareVersion(const InfoSample &sample);
// The name of a mode number as the live view's mode list calls it; "idle" for 0.
std::string modeName(int state);
// ISO 8601 in UTC with milliseconds: "2026-12-15T18:40:00.123Z".
std::string isoTime(std::chrono::system_clock::time_point time);
// The payloads of trm440/<name>/state and trm440/<name>/info.
std::string stateJson(const StateSample &sample);
std::string infoJson(const InfoSample &sample);
