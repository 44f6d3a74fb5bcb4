#pragma once

#include <string>

// trmctl's stderr: whole lines, and on a terminal one progress line at the bottom,
// which every other line first clears, so that no message, trace line or error is
// written into the progress text.
class ConsoleLines {
public:
    ConsoleLines();
    ~ConsoleLines();
    ConsoleLines(const ConsoleLines &) = delete;
    ConsoleLines &operator=(const ConsoleLines &) = delete;

    bool terminal() const { return terminal_; }
    // text as it is (whole lines, each ending in '\n'), after the progress line is cleared.
    void write(const std::string &text);
    // Replaces the progress line; on a terminal only.
    void progress(const std::string &text);
    void clearProgress();

private:
    bool terminal_;
    bool progressShown_ = false;
};
