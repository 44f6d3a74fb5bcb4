#pragma once

// The main window's own behaviour: the administrator user interface, the two
// panel callbacks that end the program, File > Exit and Measure.

// Makes the administrator-only parts usable: the pressure offset and factor on the
// calibration panel become editable and the Factory settings and Calibrate menus
// are undimmed. Nothing switches them off again during a run.
void SetAdminDim();

// Panel callback of PANEL: the close box ends the event loop.
int MainCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
// Panel callback of MEAS: the close box ends the event loop.
int MeasPanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);

// File > Exit: ends the event loop, without asking.
void MenuExitCallback(int menuBar, int menuItem, void *callbackData, int panel);
// Measure: with a link open, shows the live view (TEST in test mode, else MEAS)
// in place of the other views and runs its timer alone.
void MenuMeasCallback(int menuBar, int menuItem, void *callbackData, int panel);

// The main window's title says " - OFFLINE" once while no link could be opened, and
// no more once one is.
void showOfflineInTitle(bool offline);
// After a link opened and its read-back succeeded: the live view (TEST in test mode,
// else MEAS) polls when it is the view on screen.
void startLiveViewIfShown();
