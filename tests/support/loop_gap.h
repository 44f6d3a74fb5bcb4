#pragma once

#include "platform/clock.h"
#include "ui/runtime.h"
#include "ui/ui.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

// Runs the program's event loop for the given seconds and returns the longest time
// between two of its turns (a 10 ms timer's ticks), in seconds: how long the
// window went without answering the user.
inline double LongestEventLoopGap(double seconds)
{
    double longest = 0;
    double last = Timer();
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const double now = Timer();
        longest = std::max(longest, now - last);
        last = now;
    });
    turn.start(10);
    QTimer::singleShot(int(seconds * 1000), [] { QuitUserInterface(0); });
    RunUserInterface();
    ClearQuitRequest();
    return longest;
}
