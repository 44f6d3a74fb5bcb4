#pragma once

// The live-polling timer (MEAS or TEST) that a modal pop-up stopped while it is
// open, so that no polling interleaves with the pop-up's own exchanges.

// Panel handle of the timer's panel (panels.meas or panels.test); 0 = none.
extern int pausedTimerPanel;

// Notes the running timer, MEAS first and then TEST (a later one wins; when none
// runs the note keeps what it held), and stops both.
void pauseLiveTimer();
// Enables the timer the note names, if any.
void resumeLiveTimer();

void resetPausedTimer();
