#pragma once

// Waits without processing events (no callback can run meanwhile).
void Delay(double seconds);

// Monotonic clock in seconds.
double Timer();
