/*
 * Gives the simulator its time in seconds and a UTC calendar derived from it. SimClock adds
 * skipped seconds to the elapsed steady time, or reports the skipped seconds alone when stopped.
 * SimCalendar holds a single offset, the epoch second at simulator time 0, so read() and set()
 * must be given times from the same clock.
 */
#include "clock.h"

#include <cmath>
#include <ctime>

namespace {

constexpr int kCenturyBase = 2000;

std::optional<int64_t> epochOf(const SimClockBytes &bytes)
{
    std::tm fields{};
    fields.tm_mday = bytes[0];
    fields.tm_mon = bytes[1] - 1;
    fields.tm_year = kCenturyBase + bytes[2] - 1900;
    fields.tm_hour = bytes[3];
    fields.tm_min = bytes[4];
    fields.tm_sec = bytes[5];
    // timegm overwrites its argument, so it works on a copy and the fields as given remain for the
    // comparison.
    std::tm normalised = fields;
    const std::time_t epoch = timegm(&normalised);
    // timegm rolls 31 April over into 1 May; a real date comes back unchanged.
    if (epoch == std::time_t(-1) || normalised.tm_mday != fields.tm_mday || normalised.tm_mon != fields.tm_mon ||
        normalised.tm_hour != fields.tm_hour || normalised.tm_min != fields.tm_min || normalised.tm_sec != fields.tm_sec)
        return std::nullopt;
    return int64_t(epoch);
}

} // namespace

SimClock::SimClock(bool runs) : start_(std::chrono::steady_clock::now()), runs_(runs) {}

double SimClock::now() const
{
    if (!runs_)
        return skipped_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() + skipped_;
}

void SimClock::advance(double seconds)
{
    if (seconds > 0)
        skipped_ += seconds;
}

SimCalendar::SimCalendar() : epochAtZero_(int64_t(std::time(nullptr))) {}

SimClockBytes SimCalendar::read(double now) const
{
    const std::time_t epoch = std::time_t(epochAtZero_ + int64_t(std::floor(now)));
    std::tm fields{};
    gmtime_r(&epoch, &fields);
    return {uint8_t(fields.tm_mday), uint8_t(fields.tm_mon + 1), uint8_t((fields.tm_year + 1900) % 100),
            uint8_t(fields.tm_hour), uint8_t(fields.tm_min), uint8_t(fields.tm_sec)};
}

bool SimCalendar::set(const SimClockBytes &bytes, double now)
{
    const std::optional<int64_t> epoch = epochOf(bytes);
    if (!epoch)
        return false;
    // Uses the same floor as read(): setting epoch 1000 at now = 10.7 stores 990, and reading at
    // 10.7 gives 990 + 10 = 1000 again.
    epochAtZero_ = *epoch - int64_t(std::floor(now));
    return true;
}
