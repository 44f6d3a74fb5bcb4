#pragma once

#include <random>

// Waits between attempts to reach something that went away (a controller, a
// broker): the ceiling doubles from first up to longest, and each wait is drawn
// evenly from zero to the ceiling ("full jitter"). Controllers that dropped
// together, or sessions that lost one broker, then retry spread out instead of
// all at the same instant.
class RetryBackoff {
public:
    explicit RetryBackoff(double first = 1, double longest = 30);

    // Seconds to wait before the next attempt; raises the ceiling for the one after.
    double next();
    // After a success: the next wait is drawn below the first ceiling again.
    void reset() { ceiling_ = first_; }
    double ceiling() const { return ceiling_; }

private:
    double first_;
    double longest_;
    double ceiling_;
    std::mt19937_64 random_;
};
