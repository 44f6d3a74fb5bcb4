#include "trmctl/flash_view.h"

#include "trmctl/console_lines.h"

#include "platform/clock.h"

namespace {
constexpr double kProgressInterval = 0.1;
}

TerminalView::~TerminalView() { console_.clearProgress(); }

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

void TerminalView::line(const std::string &text) { console_.write(text); }

void TerminalView::show(const UpdateProgress &progress)
{
    if (!console_.terminal())
        return;
    const std::string text = describeProgress(progress);
    const bool edge = progress.bytesDone == 0 || progress.bytesDone == progress.bytesTotal;
    if (text.empty() || (!edge && Timer() - lastShown_ < kProgressInterval))
        return;
    lastShown_ = Timer();
    console_.progress(text);
}
