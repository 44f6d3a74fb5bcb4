#pragma once

#include <functional>
#include <string>

// Progress and error lines of the firmware update. They go to the update pop-up's
// status box in the program, to a terminal in trmctl: whoever shows them installs
// the sink. Without a sink the lines go nowhere.

enum class UpdateLine { Progress, Failure, Refusal };
using UpdateMessageSink = std::function<void(const std::string &text, UpdateLine kind)>;
void SetUpdateMessageSink(UpdateMessageSink sink);

// A progress line.
void UpdateMeldung(const std::string &text);
// Hands text on as a failure line (the program then removes its busy cursor).
void UpdateFehler(const std::string &text);
// Removes the busy cursor, then hands text on as a refusal: a run that could not
// begin (no file chosen), which has no progress to show as failed.
void UpdateRefused(const std::string &text);
