#pragma once

// Readings at a fixed interval until the user interrupts: the pacing and the
// clean end on a signal that trmctl pressure and trmctl record share.

#include <initializer_list>
#include <utility>
#include <vector>

inline constexpr double kShortestInterval = 0.05;  // seconds

// While it lives, the given signals end the readings instead of the process.
class Interruption {
public:
    explicit Interruption(std::initializer_list<int> signalNumbers);
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    static bool happened();

private:
    std::vector<std::pair<int, void (*)(int)>> previous_;
};

// Waits until the clock (Timer) reaches due, or less when interrupted.
void waitUntil(double due);
