#pragma once

#include "firmware/update_view.h"

#include <string>

// Shows the firmware update's progress and error lines in the update pop-up: the
// status box always has room for seven lines at its font, and keeps the newest
// seven in view; a failure also fills the progress slide red.
void showUpdateLinesIn(int panel, int statusBox, int progressSlide);

// A line in that box; nothing before the box is known.
void showUpdateLine(const std::string &text, UpdateLine kind);
// A progress line.
void UpdateMeldung(const std::string &text);
// A failure line (the busy cursor goes).
void UpdateFehler(const std::string &text);
