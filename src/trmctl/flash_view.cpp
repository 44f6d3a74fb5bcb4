#include "trmctl/flash_view.h"

#include "platform/clock.h"

#include <cstdio>
#include <unistd.h>

namespace {
constexpr double kProgressInterval = 0.1;
}

TerminalView::TerminalView() : terminal_(isatty(STDERR_FILENO) == 1) {}

TerminalView::~TerminalView() { clearProgress(); }

UpdateView TerminalView::view()
{
    UpdateView view;
    view.line = [this](const std::string &text, UpdateLine kind) {
        line((kind == UpdateLine::Progress ? "" : "Error: ") + text + "\n");
    };
    view.appendText = [this](const std::string &text) { line(text); };
    view.progress = [this](const UpdateProgress &progress) { show(progress); };
    return view;
}

void TerminalView::line(const std::string &text)
{
    clearProgress();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void TerminalView::show(const UpdateProgress &progress)
{
    if (!terminal_)
        return;
    const std::string text = describeProgress(progress);
    const bool edge = progress.bytesDone == 0 || progress.bytesDone == progress.bytesTotal;
    if (text.empty() || (!edge && Timer() - lastShown_ < kProgressInterval))
        return;
    lastShown_ = Timer();
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void TerminalView::clearProgress()
{
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
}
