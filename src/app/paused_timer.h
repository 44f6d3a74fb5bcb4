#pragma once

// The live-polling timer that a modal pop-up (communication settings, firmware
// update) stopped, so that it can be started again when the pop-up closes.

// The panel whose timer was stopped: the handle of MEAS or TEST, 0 for neither.
// Only overwritten when a timer was running as a pop-up opened.
extern int pausedTimerPanel;

// Notes the running live-polling timer (TEST when both run) and stops both.
void pauseLiveTimers();
// Stops both live-polling timers without noting anything.
void stopLiveTimers();
// Starts the timer of the noted panel, if any.
void restartPausedTimer();
// Forgets the note (tests).
void resetPausedTimer();
