#pragma once

#include "clock.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

inline constexpr size_t kSimLogHeaderSize = 32;
inline constexpr size_t kSimLogSampleSize = 8;
inline constexpr uint8_t kSimLogHeaderMarker = 0xA1;
inline constexpr uint8_t kSimLogSampleMarker = 0x5A;
inline constexpr uint8_t kSimLogCurrentType = 2;

using SimLogHeader = std::array<uint8_t, kSimLogHeaderSize>;

// What one sample of a recording holds.
struct SimLogSample {
    double pressure;   // mbar
    double setpoint;   // mbar
    uint8_t io;
    uint8_t speed;     // %
};

// The controller's log files: every run of an operating mode is recorded into a
// file of its own, a sample every interval seconds. Files are numbered in the
// order they were made; the oldest go when there are too many, and a file stops
// growing when it is full, so the store stays bounded however long it runs.
class SimLogStore {
public:
    static constexpr size_t kMaxFiles = 100;
    static constexpr size_t kMaxFileBytes = 256 * 1024;

    explicit SimLogStore(uint16_t interval);

    // Three earlier recordings: two in the current format, one in an old one.
    // yesterday: the calendar a day before the simulator started.
    void addEarlierFiles(const SimClockBytes &yesterday);

    // A file recorded before, with its sample data exactly as given (tests).
    uint32_t addFile(uint8_t mode, uint16_t interval, const SimClockBytes &start, uint8_t type,
                     std::vector<uint8_t> data);

    std::vector<uint32_t> numbers() const;
    std::optional<SimLogHeader> header(uint32_t number) const;
    // count bytes of the sample data from offset, fewer at the end; nothing for an unknown file.
    std::optional<std::vector<uint8_t>> data(uint32_t number, uint32_t offset, uint32_t count) const;
    void remove(uint32_t number);

    void startRecording(uint8_t mode, const SimClockBytes &start, double now);
    void stopRecording();
    // When the next sample is due; infinity while nothing records.
    double nextSampleTime() const;
    void record(const SimLogSample &sample);

    static std::array<uint8_t, kSimLogSampleSize> encodeSample(const SimLogSample &sample);

private:
    struct File {
        uint8_t mode;
        uint16_t interval;
        SimClockBytes start;
        uint8_t type;
        std::vector<uint8_t> data;
    };

    uint32_t add(File file);

    const uint16_t interval_;
    std::map<uint32_t, File> files_;
    uint32_t nextNumber_ = 1;
    std::optional<uint32_t> recording_;
    double nextSample_ = 0;
};
