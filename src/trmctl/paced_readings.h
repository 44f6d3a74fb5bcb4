#pragma once

// Readings at a fixed interval until the user interrupts: the pacing that trmctl
// pressure and trmctl record share.

#include "trmctl/interruption.h"

inline constexpr double kShortestInterval = 0.05;  // seconds

// Waits until the clock (Timer) reaches due, or less when interrupted.
void waitUntil(double due);
