#pragma once

#include "firmware/update_view.h"

#include <string>

class ConsoleLines;

// What trmctl shows of a boot-loader run: every line on stderr, and on a terminal
// one progress line (bytes done, time left) that the next line replaces.
class TerminalView {
public:
    explicit TerminalView(ConsoleLines &console) : console_(console) {}
    ~TerminalView();
    TerminalView(const TerminalView &) = delete;
    TerminalView &operator=(const TerminalView &) = delete;

    // The view to hand to the firmware update; valid while this lives.
    UpdateView view();
    // A line on stderr, after the progress line is cleared.
    void line(const std::string &text);
    // The progress line, at most ten times a second (first and last always).
    void show(const UpdateProgress &progress);

private:
    ConsoleLines &console_;
    double lastShown_ = -1;
};
