/*
 * Stops both live timers and later restarts the one that was running, noted by its panel handle in
 * pausedTimerPanel. Resuming leaves the note in place; it changes when a pause finds a timer
 * running or resetPausedTimer() clears it.
 */
#include "app/paused_timer.h"

#include "app/panels.h"
#include "app/uir.h"
#include "platform/ui.h"

int pausedTimerPanel = 0;

namespace {
bool running(int panel, int timer)
{
    int enabled = 0;
    GetCtrlAttribute(panel, timer, ATTR_ENABLED, &enabled);
    return enabled != 0;
}
}

void pauseLiveTimer()
{
    // Has to come before the timers are disabled, or neither would be found running.
    if (running(panels.meas, MEAS_TIMER))
        pausedTimerPanel = panels.meas;
    if (running(panels.test, TEST_TIMER))
        pausedTimerPanel = panels.test;
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
}

void resumeLiveTimer()
{
    if (pausedTimerPanel == 0)
        return;
    if (pausedTimerPanel == panels.meas)
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
    else if (pausedTimerPanel == panels.test)
        SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 1);
}

void resetPausedTimer() { pausedTimerPanel = 0; }
