#pragma once

#include <functional>

// The run-time state of the program's event loop: the request to end it, the
// suspension of timer callbacks while a box is open, and the busy cursor, which
// the user interface shows. Only the program has one; nothing below it asks.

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
