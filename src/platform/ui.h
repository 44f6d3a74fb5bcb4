#pragma once

#include <string>

// The event loop, cursors and list controls of the user interface.

// Runs the event loop until QuitUserInterface is called; returns its code.
int RunUserInterface();
// Makes RunUserInterface return with code (also when called before the loop runs).
void QuitUserInterface(int code);
// True once QuitUserInterface was called and the loop has not yet returned.
bool QuitRequested();
// Forgets a pending quit (tests start each run afresh).
void ResetUserInterface();

// Shows (nonzero) or removes (0) the busy cursor.
void SetWaitCursor(int on);

// Panels and controls are addressed by handle and constant, as in the resource.
class QWidget;
int RegisterPanel(QWidget *panel);
void RegisterControl(int panel, int control, QWidget *widget);
QWidget *ControlWidget(int panel, int control);

// List controls (rings, list boxes): items have a label and an int value.
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const std::string &label, int value);
int GetNumListItems(int panel, int control, int *count);
int GetLabelFromIndex(int panel, int control, int index, std::string &label);
int GetValueFromIndex(int panel, int control, int index, int *value);

// Timer controls skip their callbacks while suspended. Not counted: one resume
// ends any number of suspends.
void SuspendTimerCallbacks();
void ResumeTimerCallbacks();
bool TimerCallbacksSuspended();

// Back to the standard pointer, whatever busy cursor is shown.
void ResetMouseCursor();
