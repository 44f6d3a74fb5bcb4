#pragma once

// Waits without processing events (no callback can run meanwhile).
void Delay(double seconds);

// Monotonic clock in seconds.
double Timer();

// The computer's local date and time.
void GetSystemDate(int *month, int *day, int *year);
void GetSystemTime(int *hours, int *minutes, int *seconds);
