#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

// The simulator's own time: monotonic seconds since it was made, which tests may
// move forward so that minutes of pumping or a password delay pass at once. A
// stopped clock moves only so, for tests that compare times exactly.
class SimClock {
public:
    explicit SimClock(bool runs = true);
    double now() const;
    void advance(double seconds);

private:
    std::chrono::steady_clock::time_point start_;
    bool runs_;
    double skipped_ = 0;
};

// The controller's calendar clock: six bytes day, month, year within the
// century, hour, minute, second, running with the simulator's time.
using SimClockBytes = std::array<uint8_t, 6>;

class SimCalendar {
public:
    // Starts at the host's UTC time of day.
    SimCalendar();
    SimClockBytes read(double now) const;
    // False (and unchanged) for a date or time that does not exist.
    bool set(const SimClockBytes &bytes, double now);

private:
    int64_t epochAtZero_;   // calendar seconds (UTC, since 1970) at simulator time 0
};
