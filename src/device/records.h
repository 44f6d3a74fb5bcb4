#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The two records the controller exchanges whole. They travel byte for byte as
// command payloads (and the settings as file content), so the structs carry the
// wire layout exactly, reserved gap bytes included: the application never sets
// them, they go back out as they came in.

static_assert(std::endian::native == std::endian::little,
              "records are copied to and from the wire as they lie in memory");

inline constexpr int kProgStepMax = 20;

struct ProgramStep {
    uint32_t stepTime;      // s
    float stepPressure;     // mbar
};

struct SettingsRecord {
    uint32_t manuHoldTime;
    float manuSetpoint;
    uint8_t manuVentAtEnd;
    uint8_t reserved9[3];
    uint32_t autoRampTime;
    float autoRampPressure;
    float autoDetectGradient;
    uint8_t autoCycles;
    uint8_t autoMaxSpeed;
    uint8_t autoVentAtEnd;
    uint8_t reserved27;
    ProgramStep progSteps[kProgStepMax];
    uint8_t progCycles;
    uint8_t progStepCount;  // may arrive above kProgStepMax: read it through usedProgramSteps
    uint8_t progVentAtEnd;
    uint8_t reserved191;
    float multiSetpoint;
    float multiPressureRise;
    uint16_t multiOvertravelTime;
    uint8_t reserved202[2];
    uint16_t cleaningTime;
    uint8_t reserved206[2];
    float calPressureHigh;
    float calPressureLow;
    float hysteresis;
    uint16_t calSensorHigh;
    uint16_t calSensorLow;
    uint16_t sleepTime;     // s; whole minutes in profile 1.15
    uint16_t waterTime;
    uint8_t coolingMode;
    uint8_t allowVent;
    uint8_t autoStart;
    uint8_t reserved231;
};

inline constexpr size_t kDeviceNameSize = 20;
inline constexpr size_t kDeviceNameMaxLength = kDeviceNameSize - 1;

struct FactoryRecord {
    uint32_t interval;      // s
    float factCalPressureHigh;
    float factCalPressureLow;
    uint16_t factCalSensorHigh;
    uint16_t factCalSensorLow;
    uint8_t calAllowed;
    uint8_t showLogo;
    uint8_t ctrlType;
    uint8_t numMot;
    char deviceName[kDeviceNameSize];
};

inline constexpr size_t kSettingsRecordSize = 232;
inline constexpr size_t kProgramStepSize = 8;
inline constexpr size_t kFactoryRecordSize = 40;

static_assert(sizeof(ProgramStep) == kProgramStepSize);
static_assert(offsetof(ProgramStep, stepTime) == 0);
static_assert(offsetof(ProgramStep, stepPressure) == 4);

static_assert(sizeof(SettingsRecord) == kSettingsRecordSize);
static_assert(offsetof(SettingsRecord, manuHoldTime) == 0);
static_assert(offsetof(SettingsRecord, manuSetpoint) == 4);
static_assert(offsetof(SettingsRecord, manuVentAtEnd) == 8);
static_assert(offsetof(SettingsRecord, reserved9) == 9);
static_assert(offsetof(SettingsRecord, autoRampTime) == 12);
static_assert(offsetof(SettingsRecord, autoRampPressure) == 16);
static_assert(offsetof(SettingsRecord, autoDetectGradient) == 20);
static_assert(offsetof(SettingsRecord, autoCycles) == 24);
static_assert(offsetof(SettingsRecord, autoMaxSpeed) == 25);
static_assert(offsetof(SettingsRecord, autoVentAtEnd) == 26);
static_assert(offsetof(SettingsRecord, reserved27) == 27);
static_assert(offsetof(SettingsRecord, progSteps) == 28);
static_assert(sizeof(SettingsRecord::progSteps) == 160);
static_assert(offsetof(SettingsRecord, progCycles) == 188);
static_assert(offsetof(SettingsRecord, progStepCount) == 189);
static_assert(offsetof(SettingsRecord, progVentAtEnd) == 190);
static_assert(offsetof(SettingsRecord, reserved191) == 191);
static_assert(offsetof(SettingsRecord, multiSetpoint) == 192);
static_assert(offsetof(SettingsRecord, multiPressureRise) == 196);
static_assert(offsetof(SettingsRecord, multiOvertravelTime) == 200);
static_assert(offsetof(SettingsRecord, reserved202) == 202);
static_assert(offsetof(SettingsRecord, cleaningTime) == 204);
static_assert(offsetof(SettingsRecord, reserved206) == 206);
static_assert(offsetof(SettingsRecord, calPressureHigh) == 208);
static_assert(offsetof(SettingsRecord, calPressureLow) == 212);
static_assert(offsetof(SettingsRecord, hysteresis) == 216);
static_assert(offsetof(SettingsRecord, calSensorHigh) == 220);
static_assert(offsetof(SettingsRecord, calSensorLow) == 222);
static_assert(offsetof(SettingsRecord, sleepTime) == 224);
static_assert(offsetof(SettingsRecord, waterTime) == 226);
static_assert(offsetof(SettingsRecord, coolingMode) == 228);
static_assert(offsetof(SettingsRecord, allowVent) == 229);
static_assert(offsetof(SettingsRecord, autoStart) == 230);
static_assert(offsetof(SettingsRecord, reserved231) == 231);

static_assert(sizeof(FactoryRecord) == kFactoryRecordSize);
static_assert(offsetof(FactoryRecord, interval) == 0);
static_assert(offsetof(FactoryRecord, factCalPressureHigh) == 4);
static_assert(offsetof(FactoryRecord, factCalPressureLow) == 8);
static_assert(offsetof(FactoryRecord, factCalSensorHigh) == 12);
static_assert(offsetof(FactoryRecord, factCalSensorLow) == 14);
static_assert(offsetof(FactoryRecord, calAllowed) == 16);
static_assert(offsetof(FactoryRecord, showLogo) == 17);
static_assert(offsetof(FactoryRecord, ctrlType) == 18);
static_assert(offsetof(FactoryRecord, numMot) == 19);
static_assert(offsetof(FactoryRecord, deviceName) == 20);

// Byte image <-> record. Decoding takes exactly the record's size and nothing
// else; any other length leaves the record untouched and returns false.
bool decodeSettingsRecord(const uint8_t *data, size_t length, SettingsRecord &record);
bool decodeFactoryRecord(const uint8_t *data, size_t length, FactoryRecord &record);
// Encoding writes the record's size in bytes to out.
void encodeSettingsRecord(const SettingsRecord &record, uint8_t *out);
void encodeFactoryRecord(const FactoryRecord &record, uint8_t *out);

// The number of program steps in use: progStepCount, but never more than the table holds.
int usedProgramSteps(const SettingsRecord &record);

// Factory interval: ring value of the "Intervall" ring <-> stored seconds, by the
// entries of the profile in the factory field table (record_fields.cpp).
uint32_t intervalFromRing(int ringValue);
int intervalToRing(uint32_t interval);

// The four calibration values that exist in both records, copied field by field.
void copyCalibration(const SettingsRecord &from, FactoryRecord &to);
void copyCalibration(const FactoryRecord &from, SettingsRecord &to);

// deviceName as text: up to the first zero byte, never past the field.
std::string deviceNameText(const FactoryRecord &record);
// Stores as many whole characters as fit kDeviceNameMaxLength bytes, and the
// terminating zero; the bytes after the terminator stay as they were.
void setDeviceName(FactoryRecord &record, std::string_view name);
