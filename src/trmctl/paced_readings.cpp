#include "trmctl/paced_readings.h"

#include "platform/clock.h"

#include <algorithm>
#include <csignal>

namespace {
constexpr double kWaitStep = 0.02;  // seconds: how soon an interrupt is seen while waiting

// Set by the signal handler, so it can only be a flag of the process.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }
}

Interruption::Interruption(std::initializer_list<int> signalNumbers)
{
    interrupted = 0;
    for (int signal : signalNumbers)
        previous_.emplace_back(signal, std::signal(signal, onInterrupt));
}

Interruption::~Interruption()
{
    for (const auto &[signal, handler] : previous_)
        std::signal(signal, handler);
}

bool Interruption::happened() { return interrupted != 0; }

void waitUntil(double due)
{
    for (double now = Timer(); now < due && !interrupted; now = Timer())
        Delay(std::min(kWaitStep, due - now));
}
