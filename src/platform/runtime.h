#pragma once

#include <functional>

// The run-time state that every layer may touch without a user interface: the
// request to end the event loop, the suspension of timer callbacks while a box is
// open, and the busy cursor. A user interface, when one runs, shows the cursor.

// Makes the event loop return with code (also when called before the loop runs).
void QuitUserInterface(int code);
// True once QuitUserInterface was called and the loop has not yet returned.
bool QuitRequested();
// The code of the last quit request.
int QuitCode();
// Forgets a quit request (the loop has returned).
void ClearQuitRequest();

// Timer controls skip their callbacks while suspended. Not counted: one resume
// ends any number of suspends.
void SuspendTimerCallbacks();
void ResumeTimerCallbacks();
bool TimerCallbacksSuspended();

// Shows (nonzero) or removes (0) the busy cursor.
void SetWaitCursor(int on);
// Back to the standard pointer, whatever busy cursor is shown.
void ResetMouseCursor();
bool WaitCursorShown();
// The user interface shows or removes the cursor here; none is installed without one.
void SetWaitCursorHandler(std::function<void(bool on)> handler);

// Back to the state at start: no quit request, timers running, no busy cursor.
void ResetRuntime();
