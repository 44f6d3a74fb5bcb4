#pragma once

#include <string>

// What the program learns from the connected controller, the administrator
// password, File > Info and the main panel's background timer.

// Reads the controller back into the views after a connection: settings into the
// editor, the version text into both Messages boxes, the factory record (unless
// the access code said not to), and in test mode the error list with its LEDs.
// 0 success; 1 the settings, 2 the version, 3 the error list could not be read
// (each already reported).
int ReadInfo(void);
// The same after the link came back by itself: the settings editor and the factory
// panel keep edits the user had not sent (those records are then not read again).
int ReadInfoKeepingEdits(void);

// The controller's version text as the last read-back gave it (its first line:
// identity and versions); empty before one succeeded.
std::string controllerVersion();

// File > Info: the program's own version.
void InfoCallback(int menuBar, int menuItem, void *callbackData, int panel);
// File > Password: the date-based administrator password.
void PasswordCallback(int menuBar, int menuItem, void *callbackData, int panel);
// PANEL's timer: keeps an idle network link alive, watches it for loss, and shows
// the text the controller sends on its own over the serial line.
int TimeoutTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
