#include "trmctl/paced_readings.h"

#include "platform/clock.h"

#include <algorithm>

namespace {
constexpr double kWaitStep = 0.02;  // seconds: how soon an interrupt is seen while waiting
}

void waitUntil(double due)
{
    for (double now = Timer(); now < due && !Interruption::happened(); now = Timer())
        Delay(std::min(kWaitStep, due - now));
}
