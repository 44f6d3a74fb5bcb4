#pragma once

#include "device/records.h"

// The settings editor on the main panel: the global settings, the mode pages of
// settingTabs and the calibration values of CAL, against the working settings record.

// Record to screen. Shows at most the 20 steps of the record's program table.
void TRMDatAnz(SettingsRecord record);
// Screen to record: every field the editor shows; reserved bytes and unused program
// steps keep their bytes. Then applies the pressure limits (show_units).
void TRMGetDat(SettingsRecord *record);
// Counts the fields on screen that differ from record. When there are any, asks
// whether to continue anyway; yes gives 0.
int TRMCheckDat(SettingsRecord record);

// Whether a cell of the program table (row from 1) still shows the value of the step
// its row was shown from (rows move up when one above is deleted).
bool programTimeKept(int row);
bool programPressureKept(int row);

// Whether any field on screen differs from the working settings record (edits not sent).
bool settingsEdited();

// Control callbacks (commit events only; each returns 0).
int ReadSettingsCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SendSettingsCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AddPgmLineCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int DeletePgmLineCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SetClockCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int FactoryResetCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Settings menu: with a link open, stops the live timers and uncovers the editor.
void MenuEinstCallback(int menuBar, int menuItem, void *callbackData, int panel);

// Binds the editor's own callbacks to every field it shows, so that the labels of
// the fields changed since the last read, load, send or save are shown bold.
void bindSettingsEditorMarks();
// Whether the label of a field is marked changed (tests).
bool settingsFieldMarked(int panel, int control);
// Back to the state at program start (tests).
void resetSettingsEditor();
