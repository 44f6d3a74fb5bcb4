#pragma once

// The status line at the bottom of the main window: the link (the controller's
// address or port, OFFLINE, or waiting for a controller that went away), the mode
// the controller last reported running, and while a run is recorded "Recording →
// FILE", which opens the file's folder when clicked. It shows what the views'
// exchanges found and makes none of its own.

#include <string>

// A system state the views read from the controller (the running mode's number, 0 idle).
void noteControllerState(int state);
// Shows the link and the recording as they are now (each tick of the main timer,
// and whenever a recording starts or stops).
void updateStatusLine();
// "Recording → FILE": opens the folder of the recorded file.
int StatusRecordingCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Back to the state at program start (tests).
void resetStatusLine();
