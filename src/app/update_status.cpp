#include "app/update_status.h"

#include "ui/runtime.h"
#include "ui/ui.h"

#include <optional>

namespace {
constexpr int kLinesInView = 7;
constexpr int kFull = 100;

struct StatusBox {
    int panel = 0;
    int box = 0;
    int slide = 0;
};
std::optional<StatusBox> shownIn;

void appendLine(const StatusBox &status, const std::string &text)
{
    InsertTextBoxLine(status.panel, status.box, -1, text);
    int lines = 0;
    GetNumTextBoxLines(status.panel, status.box, &lines);
    // Lines count from 0: with 10 in the box the first visible becomes 3, which shows 3 to 9.
    if (lines > kLinesInView)
        SetCtrlAttribute(status.panel, status.box, ATTR_FIRST_VISIBLE_LINE, lines - kLinesInView);
}

void showFailure(const StatusBox &status)
{
    SetCtrlVal(status.panel, status.slide, kFull);
    SetCtrlAttribute(status.panel, status.slide, ATTR_FILL_COLOR, MakeColor(255, 0, 0));
}
}

void showUpdateLinesIn(int panel, int statusBox, int progressSlide)
{
    shownIn = StatusBox{panel, statusBox, progressSlide};
    SetCtrlAttribute(panel, statusBox, ATTR_VISIBLE_LINES, kLinesInView);
}

void showUpdateLine(const std::string &text, UpdateLine kind)
{
    if (!shownIn)
        return;
    appendLine(*shownIn, text);
    if (kind != UpdateLine::Progress)
        ResetMouseCursor();
    if (kind == UpdateLine::Failure)
        showFailure(*shownIn);
}

void UpdateMeldung(const std::string &text) { showUpdateLine(text, UpdateLine::Progress); }

void UpdateFehler(const std::string &text) { showUpdateLine(text, UpdateLine::Failure); }
