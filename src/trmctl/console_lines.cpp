/*
 * Writes to stderr and remembers in progressShown_ whether a progress line stands there, so that
 * write and the destructor erase it first.
 */
#include "trmctl/console_lines.h"

#include <cstdio>
#include <unistd.h>

ConsoleLines::ConsoleLines() : terminal_(isatty(STDERR_FILENO) == 1) {}

ConsoleLines::~ConsoleLines() { clearProgress(); }

void ConsoleLines::write(const std::string &text)
{
    clearProgress();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void ConsoleLines::progress(const std::string &text)
{
    if (!terminal_)
        return;
    // ESC [K erases to the end of the line, so a shorter text leaves no tail of a longer one.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    progressShown_ = true;
}

void ConsoleLines::clearProgress()
{
    if (!progressShown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
}
