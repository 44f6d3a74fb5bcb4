#pragma once

#include <functional>
#include <string>

// Progress and error lines of the firmware update, written into the update
// pop-up's status box instead of a message box. The pop-up belongs to the
// application, which names its status box and progress slide once at start-up.
// A program without the pop-up installs a sink that takes the lines instead.

void SetUpdateMessageTarget(int panel, int statusBox, int progressSlide);

enum class UpdateLine { Progress, Failure };
using UpdateMessageSink = std::function<void(const std::string &text, UpdateLine kind)>;
void SetUpdateMessageSink(UpdateMessageSink sink);

// Appends text as the new last line of the status box, keeping the newest seven
// lines in view.
void UpdateMeldung(const std::string &text);
// Removes the busy cursor, appends text as UpdateMeldung does, and shows the
// progress slide full and red.
void UpdateFehler(const std::string &text);
