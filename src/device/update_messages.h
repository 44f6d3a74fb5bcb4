#pragma once

#include <functional>
#include <string>

// Progress and error lines of the firmware update. They go to the update pop-up's
// status box in the program, to a terminal in trmctl: whoever shows them installs
// the sink. Without a sink the lines go nowhere.

enum class UpdateLine { Progress, Failure };
using UpdateMessageSink = std::function<void(const std::string &text, UpdateLine kind)>;
void SetUpdateMessageSink(UpdateMessageSink sink);

// A progress line.
void UpdateMeldung(const std::string &text);
// Hands text on as a failure line (the program then removes its busy cursor).
void UpdateFehler(const std::string &text);
