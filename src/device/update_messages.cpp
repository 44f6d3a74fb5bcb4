#include "device/update_messages.h"

#include "platform/ui.h"

#include <utility>

namespace {
constexpr int kLinesInView = 7;
constexpr int kFull = 100;

struct UpdateTarget {
    int panel = 0;
    int statusBox = 0;
    int progressSlide = 0;
};
UpdateTarget target;
UpdateMessageSink sink;

void appendStatusLine(const std::string &text)
{
    InsertTextBoxLine(target.panel, target.statusBox, -1, text);
    int lines = 0;
    GetNumTextBoxLines(target.panel, target.statusBox, &lines);
    if (lines > kLinesInView)
        SetCtrlAttribute(target.panel, target.statusBox, ATTR_FIRST_VISIBLE_LINE, lines - kLinesInView);
}
}

void SetUpdateMessageTarget(int panel, int statusBox, int progressSlide)
{
    target = UpdateTarget{panel, statusBox, progressSlide};
}

void SetUpdateMessageSink(UpdateMessageSink newSink) { sink = std::move(newSink); }

void UpdateMeldung(const std::string &text)
{
    if (sink)
        return sink(text, UpdateLine::Progress);
    appendStatusLine(text);
}

void UpdateFehler(const std::string &text)
{
    SetWaitCursor(0);
    if (sink)
        return sink(text, UpdateLine::Failure);
    appendStatusLine(text);
    SetCtrlVal(target.panel, target.progressSlide, kFull);
    SetCtrlAttribute(target.panel, target.progressSlide, ATTR_FILL_COLOR, MakeColor(255, 0, 0));
}
