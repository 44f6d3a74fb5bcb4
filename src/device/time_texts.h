#pragma once

#include <cstdint>
#include <string>

// Durations as the user types and reads them: "hh:mm:ss" or "1h 30m 5s".

// Seconds of a time text, or -1 when the text is no time text. A null text is none.
double HMStextToSeconds(const char *text);

// "[-]hh:mm:ss" (hours widen past 99), or compact "[-]1h 2m 3s" leaving out zero parts.
// Any signed or unsigned 32-bit count of seconds is shown as its value: an unsigned
// field above 2^31 stays positive. A caller that means the signed reading of a field
// (the editor's time texts) converts it to int32_t itself.
std::string secToHMSstring(int64_t seconds, bool compact = false);

// True when a and b differ by more than tolerance; false when within it or when
// either is not a number. Callers count a difference on true.
bool isFloatNear(float a, float b, float tolerance);
