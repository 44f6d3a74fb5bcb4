#include "app/paused_timer.h"

#include "app/panels.h"
#include "app/uir.h"
#include "ui/ui.h"

int pausedTimerPanel = 0;

namespace {
bool timerRuns(int panel, int timer)
{
    int enabled = 0;
    return GetCtrlAttribute(panel, timer, ATTR_ENABLED, &enabled) == 0 && enabled != 0;
}

int timerOf(int panel) { return panel == panels.test ? int(TEST_TIMER) : int(MEAS_TIMER); }
}

// When no timer runs the note of an earlier pop-up holds, but only for a view still
// on screen: a view covered since (its timer stopped by the view that covers it) must
// not poll, or switch outputs, behind the one shown when this pop-up closes.
void pauseLiveTimers()
{
    int shown = 0;
    if (pausedTimerPanel != 0 && (GetPanelAttribute(pausedTimerPanel, ATTR_VISIBLE, &shown) != 0 || !shown))
        pausedTimerPanel = 0;
    if (timerRuns(panels.meas, MEAS_TIMER))
        pausedTimerPanel = panels.meas;
    if (timerRuns(panels.test, TEST_TIMER))
        pausedTimerPanel = panels.test;
    stopLiveTimers();
}

void stopLiveTimers()
{
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
}

void restartPausedTimer()
{
    if (pausedTimerPanel != 0)
        SetCtrlAttribute(pausedTimerPanel, timerOf(pausedTimerPanel), ATTR_ENABLED, 1);
}

void resetPausedTimer() { pausedTimerPanel = 0; }
