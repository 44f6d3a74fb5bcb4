#pragma once

#include <string>

// Rings that show a controller value: a value the ring does not list is shown as an
// entry of its own, so that what the controller holds is seen and, unless the user
// picks another entry, goes back unchanged.

// The end of the label of such an entry.
inline constexpr char kNotInList[] = " (not in the list)";

// Selects the entry of value. A value the ring does not list gets an extra entry,
// the number followed by kNotInList; the extra entry of an earlier value goes.
void showRingValue(int panel, int control, int value);
// Shows value as an extra entry even where a listed entry has the same value (a
// value that the listed entries stand for only after a conversion).
void showUnlistedRingValue(int panel, int control, int value, const std::string &text);
// Whether one of the ring's own entries has value.
bool ringListsValue(int panel, int control, int value);
// Whether the selected entry is such an extra entry.
bool ringShowsUnlisted(int panel, int control);
