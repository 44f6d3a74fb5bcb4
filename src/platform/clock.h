#pragma once

// Waits without processing events (no callback can run meanwhile).
void Delay(double seconds);

// Monotonic clock in seconds.
double Timer();

// Today's date on the PC's local calendar: month 1..12, day 1..31, four-digit year.
void GetSystemDate(int &month, int &day, int &year);
