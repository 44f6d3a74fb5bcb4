/*
 * Keeps recordings in memory as numbered files and serves their headers and sample bytes in wire
 * layout. New files enter through add(), which makes room first. A recording is a file whose
 * number is held in recording_: startRecording() creates it, record() appends to it when
 * nextSampleTime() falls due, and stopping or removing it clears the number. The caller supplies
 * the clock; nothing here reads the time.
 */
#include "logs.h"

#include "framing.h"
#include "framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint8_t kOldType = 1;

// Low byte first: 0x0960 is stored as 60 09.
void put16(uint8_t *to, uint16_t value)
{
    to[0] = uint8_t(value);
    to[1] = uint8_t(value >> 8);
}

uint16_t tenths(double mbar)
{
    // Clamped before the cast, so high values saturate instead of wrapping: 12.34 mbar gives 123,
    // anything from 6553.5 mbar up gives 65535.
    return uint16_t(std::lround(std::clamp(mbar * 10, 0.0, 65535.0)));
}

// The old format: pressure in whole mbar at bytes 2 and 3, speed at byte 4.
std::array<uint8_t, kSimLogSampleSize> encodeOldSample(const SimLogSample &sample)
{
    // Bytes not set below stay zero. Bytes 5 and 6 therefore enter the CRC as zeros.
    std::array<uint8_t, kSimLogSampleSize> bytes{kSimLogSampleMarker, sample.io};
    put16(&bytes[2], uint16_t(std::lround(std::clamp(sample.pressure, 0.0, 65535.0))));
    bytes[4] = sample.speed;
    bytes[7] = simCrc8(bytes.data(), 7);
    return bytes;
}

// An earlier run: a pump-down from the atmosphere toward setpoint.
std::vector<uint8_t> pumpDown(int samples, uint16_t interval, double setpoint, bool oldFormat)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) * interval;
        // Decays with a time constant of 40 s: for setpoint 100, the value after 40 s is 100 + 913
        // * 0.368, about 436 mbar.
        const double pressure = setpoint + (1013.0 - setpoint) * std::exp(-t / 40);
        // Twice the distance to the setpoint, held within 10 and 100: 20 mbar above gives 40, and
        // from 50 mbar above it stays at 100.
        const uint8_t speed = uint8_t(std::clamp((pressure - setpoint) * 2, 10.0, 100.0));
        const SimLogSample sample{pressure, setpoint, uint8_t(pressure > setpoint + 0.5 ? 0x0B : 0x09), speed};
        const auto bytes = oldFormat ? encodeOldSample(sample) : SimLogStore::encodeSample(sample);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return data;
}

// Bytes 0 to 2, the date, are kept.
SimClockBytes atTime(SimClockBytes day, uint8_t hour, uint8_t minute, uint8_t second)
{
    day[3] = hour;
    day[4] = minute;
    day[5] = second;
    return day;
}

} // namespace

// An interval of 0 would never move nextSample_ on, leaving a sample due forever.
SimLogStore::SimLogStore(uint16_t interval) : interval_(std::max<uint16_t>(1, interval)) {}

void SimLogStore::addEarlierFiles(const SimClockBytes &yesterday)
{
    add({1, 5, atTime(yesterday, 9, 14, 5), kSimLogCurrentType, pumpDown(300, 5, 100, false)});
    add({3, 2, atTime(yesterday, 13, 30, 0), kSimLogCurrentType, pumpDown(700, 2, 20, false)});
    add({2, 10, atTime(yesterday, 16, 2, 41), kOldType, pumpDown(120, 10, 250, true)});
}

uint32_t SimLogStore::add(File file)
{
    // The map is ordered by number, so begin() is the oldest file. Going through remove() also
    // ends a recording into it. Numbers are not reused after removal.
    if (files_.size() >= kMaxFiles)
        remove(files_.begin()->first);
    const uint32_t number = nextNumber_++;
    files_.emplace(number, std::move(file));
    return number;
}

uint32_t SimLogStore::addFile(uint8_t mode, uint16_t interval, const SimClockBytes &start, uint8_t type,
                              std::vector<uint8_t> data)
{
    return add({mode, interval, start, type, std::move(data)});
}

std::vector<uint32_t> SimLogStore::numbers() const
{
    std::vector<uint32_t> numbers;
    for (const auto &entry : files_)
        numbers.push_back(entry.first);
    return numbers;
}

std::optional<SimLogHeader> SimLogStore::header(uint32_t number) const
{
    const auto found = files_.find(number);
    if (found == files_.end())
        return std::nullopt;
    const File &file = found->second;
    SimLogHeader header{};
    header[0] = kSimLogHeaderMarker;
    header[1] = file.mode;
    put16(&header[2], file.interval);
    header[4] = file.start[2];   // year, month, day: the calendar's bytes the other way round
    header[5] = file.start[1];
    header[6] = file.start[0];
    header[7] = file.start[3];
    header[8] = file.start[4];
    header[9] = file.start[5];
    header[10] = file.type;
    // Covers bytes 0 to 23, so those must be filled before this line. The length at 28 to 31 lies
    // outside the CRC.
    put16(&header[24], simCrc16(header.data(), 24));
    const auto length = uint32_t(file.data.size());
    for (int i = 0; i < 4; ++i)
        header[size_t(28 + i)] = uint8_t(length >> (8 * i));
    return header;
}

std::optional<std::vector<uint8_t>> SimLogStore::data(uint32_t number, uint32_t offset, uint32_t count) const
{
    const auto found = files_.find(number);
    if (found == files_.end())
        return std::nullopt;
    const std::vector<uint8_t> &bytes = found->second.data;
    const size_t from = std::min<size_t>(offset, bytes.size());
    // Limits the count by what is left rather than adding it to the offset, which could overflow.
    // Of 2400 bytes, offset 2396 and count 16 yield 4; an offset past the end yields an empty
    // vector.
    const size_t to = from + std::min<size_t>(count, bytes.size() - from);
    return std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to));
}

void SimLogStore::remove(uint32_t number)
{
    files_.erase(number);
    // Without this, record() would look up a file that is gone and files_.at() would throw.
    if (recording_ == number)
        recording_.reset();
}

void SimLogStore::startRecording(uint8_t mode, const SimClockBytes &start, double now)
{
    // A recording already running is simply left behind; its file stays with the samples it has.
    recording_ = add({mode, interval_, start, kSimLogCurrentType, {}});
    nextSample_ = now;
}

void SimLogStore::stopRecording()
{
    recording_.reset();
}

double SimLogStore::nextSampleTime() const
{
    return recording_ ? nextSample_ : std::numeric_limits<double>::infinity();
}

void SimLogStore::record(const SimLogSample &sample)
{
    if (!recording_)
        return;
    // Steps from the planned time, not the actual one, so late calls cause no drift. It comes
    // before the full-file test, or a full file would leave its sample due forever.
    nextSample_ += interval_;
    std::vector<uint8_t> &data = files_.at(*recording_).data;
    // The limit is 32768 samples, about 45 hours at 5 s. The recording stays active but adds
    // nothing more.
    if (data.size() + kSimLogSampleSize > kMaxFileBytes)
        return;
    const auto bytes = encodeSample(sample);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

std::array<uint8_t, kSimLogSampleSize> SimLogStore::encodeSample(const SimLogSample &sample)
{
    std::array<uint8_t, kSimLogSampleSize> bytes{kSimLogSampleMarker, sample.io};
    put16(&bytes[2], tenths(sample.pressure));
    put16(&bytes[4], tenths(sample.setpoint));
    bytes[6] = sample.speed;
    // Must come last, as it covers the seven bytes before it.
    bytes[7] = simCrc8(bytes.data(), 7);
    return bytes;
}
