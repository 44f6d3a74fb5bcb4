/*
 * Each call tags its text with a kind and passes it straight to the one sink shared by the whole
 * process; installing another replaces it, and an empty one silences the lines.
 */
#include "device/update_messages.h"

#include <utility>

namespace {
UpdateMessageSink sink;

void deliver(const std::string &text, UpdateLine kind)
{
    if (sink)
        sink(text, kind);
}
}

void SetUpdateMessageSink(UpdateMessageSink newSink) { sink = std::move(newSink); }

void UpdateMeldung(const std::string &text) { deliver(text, UpdateLine::Progress); }

void UpdateFehler(const std::string &text) { deliver(text, UpdateLine::Failure); }

void UpdateRefused(const std::string &text) { deliver(text, UpdateLine::Refusal); }
