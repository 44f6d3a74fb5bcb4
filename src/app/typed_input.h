#pragma once

// Checks of what the user typed into a text field or a table cell, before it is
// stored, sent or saved: each returns the message that names the field and says
// what it must hold, or nothing when the text can be taken as it is.

#include <optional>
#include <string>

// The longest duration a record's seconds field keeps and the screen shows back
// unchanged: 2^31 - 1 s, "596523:14:07".
inline constexpr double kLongestTimeText = 2147483647.0;

// A duration typed as hh:mm:ss or as 1h 30m 5s, of 0 to kLongestTimeText seconds.
std::optional<std::string> timeTextProblem(const std::string &field, const std::string &text);
// A pressure in mbar, of minimum to maximum.
std::optional<std::string> pressureProblem(const std::string &field, double mbar, double minimum, double maximum);
// The controller's network name or address as IP / Name holds it: not empty, not
// the search's "not found", no blanks, and short enough to be stored whole.
std::optional<std::string> serverNameProblem(const std::string &server);
