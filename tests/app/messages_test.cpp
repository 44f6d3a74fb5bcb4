// The message routines as the running program shows them: boxes that pause the
// timers, the silent error box while probing, and the update pop-up's status lines.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/messages.h"
#include "app/update_status.h"
#include "link/link.h"
#include "platform/popup.h"
#include "support/app_harness.h"
#include "ui/ui.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {
// Shared by the tests in this process, so a test has to set it to zero before it counts.
int ticks = 0;

int countTicks(int, int, int event, void *, int, int)
{
    if (event == EVENT_TIMER_TICK)
        ++ticks;
    return 0;
}

// A running program with a serial controller, so that no box opens at start.
void startOnline(AppHarness &app)
{
    // ComMode 1 goes with the serial setup here, and the port number must be the same as the one
    // given to serialController().
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 2);
    app.serialController(2);
    ASSERT_EQ(app.start(), 0);
}

std::vector<std::string> statusLines()
{
    int count = 0;
    GetNumTextBoxLines(panels.update, UPDATE_state, &count);
    // A count of zero or less gives an empty vector; a negative one would turn into a huge size in
    // the cast.
    std::vector<std::string> lines(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        GetTextBoxLine(panels.update, UPDATE_state, i, lines[size_t(i)]);
    return lines;
}

// The lines the status box shows whole, top to bottom, as the user sees them.
std::vector<std::string> linesInView()
{
    auto *box = qobject_cast<QPlainTextEdit *>(ControlObject(panels.update, UPDATE_state));
    std::vector<std::string> lines;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        // The rectangle is relative to the viewport, so a line scrolled off the top has a negative
        // top.
        const QRect line = box->cursorRect(QTextCursor(block));
        // QRect's bottom is the last pixel inside it: a 20-pixel line at 80 ends at 99 and still
        // counts as whole in a viewport of 100.
        if (line.top() >= 0 && line.bottom() < box->viewport()->height())
            lines.push_back(block.text().toStdString());
    }
    return lines;
}

int firstVisibleLine()
{
    int line = -1;
    GetCtrlAttribute(panels.update, UPDATE_state, ATTR_FIRST_VISIBLE_LINE, &line);
    return line;
}
}

TEST(Messages, BoxPausesTimerCallbacksWhileOpen)
{
    AppHarness app;
    startOnline(app);
    ticks = 0;
    // Takes the place of the timer's own callback, so the ticks that really arrive can be counted.
    InstallCtrlCallback(panels.meas, MEAS_TIMER, countTicks, nullptr);
    ASSERT_EQ(app.tick(panels.meas, MEAS_TIMER), 1);

    bool suspendedWhileOpen = false;
    int ticksWhileOpen = -1;
    // The handler runs in place of the box, so what it sees is the state while a box is open.
    const PopupHandler previous = SetPopupHandler([&](const PopupRequest &request) {
        EXPECT_EQ(request.title, "Warning");
        EXPECT_EQ(request.text, " Vent at finish!");
        suspendedWhileOpen = TimerCallbacksSuspended();
        ticksWhileOpen = app.tick(panels.meas, MEAS_TIMER, 3);
        return PopupAnswer{};
    });
    Warnung(" Vent at finish!");
    SetPopupHandler(previous);

    EXPECT_TRUE(suspendedWhileOpen);
    EXPECT_EQ(ticksWhileOpen, 0);
    EXPECT_FALSE(TimerCallbacksSuspended());
    EXPECT_EQ(app.tick(panels.meas, MEAS_TIMER), 1);
    // One tick before the box and one after it; the three tried while it was open were dropped,
    // not delivered later.
    EXPECT_EQ(ticks, 2);
}

TEST(Messages, BoxResumesTimersThatTheCallerSuspended)
{
    PopupScript popups;
    popups.expectMessage("Message", "Vent not allowed!");
    // The suspension is not counted: closing the box resumes the callbacks even if the caller had
    // suspended them before. A caller that needs them to stay off must suspend them again.
    SuspendTimerCallbacks();
    Hinweis("Vent not allowed!");
    EXPECT_FALSE(TimerCallbacksSuspended());
}

TEST(Messages, ErrorBoxIsSilentWhileProbing)
{
    PopupScript popups;
    resetLinkState();
    {
        // Quiet mode lasts as long as this object, so the inner braces decide which of the two
        // calls is silent.
        const QuietMode quiet(currentLink());
        Fehler("COM-Error: nothing");
    }
    EXPECT_TRUE(popups.shown().empty());
    // Scripted only after the quiet call, so a box opened by that call could not use up this
    // expectation.
    popups.expectMessage("Error", "COM-Error: nothing");
    Fehler("COM-Error: nothing");
    EXPECT_EQ(popups.shown().size(), 1u);
}

TEST(Messages, UpdateLinesKeepTheNewestSevenInView)
{
    AppHarness app;
    startOnline(app);
    for (int i = 0; i < 7; ++i)
        UpdateMeldung("line " + std::to_string(i));
    EXPECT_EQ(firstVisibleLine(), 0);
    UpdateMeldung("line 7");
    EXPECT_EQ(firstVisibleLine(), 1);
    UpdateMeldung("line 8");
    EXPECT_EQ(firstVisibleLine(), 2);

    const std::vector<std::string> lines = statusLines();
    ASSERT_EQ(lines.size(), 9u);  // nothing is dropped
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 8");
    int slide = -1;
    GetCtrlVal(panels.update, UPDATE_NUMERICSLIDE, &slide);
    // Plain update lines leave the slide alone; UpdateFehler() is what moves it to 100.
    EXPECT_EQ(slide, 0);
}

// Whatever the font, the box has room for seven lines and the newest one is in view.
TEST(Messages, UpdateBoxShowsTheNewestLinesAtAnyFont)
{
    const QFont normal = QApplication::font();
    for (int pointSize : {normal.pointSize(), 28}) {
        SCOPED_TRACE(pointSize);
        QFont font = normal;
        font.setPointSize(pointSize);
        // Set before the harness starts, so that the panels are built and sized with this font.
        QApplication::setFont(font);
        AppHarness app;
        startOnline(app);
        DisplayPanel(panels.update);
        for (int i = 0; i < 9; ++i)
            UpdateMeldung("line " + std::to_string(i));
        // Lets Qt finish the pending layout and scrolling; the line positions read next depend on
        // it.
        QApplication::processEvents();
        const std::vector<std::string> inView = linesInView();
        ASSERT_FALSE(inView.empty());
        EXPECT_EQ(inView.back(), "line 8");
        EXPECT_GE(inView.size(), 7u);
    }
    // The font belongs to the whole application and would otherwise carry over into later tests.
    QApplication::setFont(normal);
}

TEST(Messages, UpdateErrorFillsTheSlideRed)
{
    AppHarness app;
    startOnline(app);
    // Sets a wait cursor so that the check below can show that the error report takes it away.
    SetWaitCursor(1);
    UpdateFehler("Erase failed");

    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(statusLines(), std::vector<std::string>{"Erase failed"});
    int slide = -1;
    int color = -1;
    GetCtrlVal(panels.update, UPDATE_NUMERICSLIDE, &slide);
    GetCtrlAttribute(panels.update, UPDATE_NUMERICSLIDE, ATTR_FILL_COLOR, &color);
    EXPECT_EQ(slide, 100);
    EXPECT_EQ(color, 0xFF0000);
}

// Without a site configuration the access codes and the password transform are
// off; the program says so once, where the update lines go and on stderr.
TEST(Messages, MissingSiteConfigurationIsReportedOnce)
{
    AppHarness app;
    // The path has to be in the environment before startOnline(), as the report is expected during
    // the start. The capture of stderr begins before it for the same reason.
    app.env.set("TRM440_CONFIG", "/nonexistent/trm440.ini");
    testing::internal::CaptureStderr();
    startOnline(app);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string text =
        "No site configuration (trm440.ini) found: access codes and the password transform are off.";
    EXPECT_EQ(statusLines(), std::vector<std::string>{text});
    size_t count = 0;
    // Each search starts one character after the last hit, so a second report anywhere in the
    // output would raise the count to 2.
    for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}
