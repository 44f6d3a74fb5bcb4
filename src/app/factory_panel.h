#pragma once

#include "device/records.h"

// The factory panel: the controller's factory record, its MAC address, hardware
// version and operating time, for the service technician.

// Factory settings menu: with a link open, shows FACTORY in place of the other
// views and stops the live timers. The record is not read again.
void MenuFactoryCallback(int menuBar, int menuItem, void *callbackData, int panel);

// Shows the record with the MAC address and operating time read from the
// controller, and decides whether the MAC can still be set and whether the
// Calibrate menu is usable.
void trmFactoryAnz(FactoryRecord record);
// Copies the panel's editable values into record; the sensor values and
// everything else stay as they are.
void trmFactoryGet(FactoryRecord *record);

// Whether the panel's editable values differ from the working factory record (edits not sent).
bool factoryEdited();

// The unlock handshake before a factory write: 0 when the controller grants it.
// kFactoryUnlockNotConfigured when the site configuration lacks the salt or the
// placeholder (reported; nothing is sent), else the result of Dive_FactEnable.
inline constexpr int kFactoryUnlockNotConfigured = 5;
int enableFactorySettings();

// Fills the Intervall ring with the entries of the profile (1.15 knows no "1 min").
void setFactoryPanelProfile();

int ReadFactoryCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SendFactoryCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int NoCalCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ControlTypeCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int timeResetCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SetFactoryCalCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SetHWverCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SetMacCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int PasswordDeleteCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
