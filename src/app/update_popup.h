#pragma once

// The firmware update pop-up UPDATE: choosing a firmware file, writing or
// verifying it, and the progress of a run.

// File > Firmware update: stops the live-polling timer and shows the pop-up.
void UpdateCallback(int menuBar, int menuItem, void *callbackData, int panel);
int SelectFwCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int WriteFwCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int VerifyFwCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ExitFwCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// The close box does what Exit does.
int UpdatePanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);

// Shows the update's progress, bytes and time left in the pop-up.
void showUpdateProgressIn(int panel);

// Forgets the selected file (tests).
void resetUpdatePopup();
