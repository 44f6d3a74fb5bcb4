#pragma once

#include <cstdint>
#include <string>

// The two-point calibration of the pressure sensor on CAL: both points taken on the
// running controller, checked against fixed limits, factor and offset shown, and the
// settings record sent.

// Where the two points put the line from raw counts to mbar.
struct CalibrationLine {
    float factor = 0;   // mbar per count
    int offset = 0;     // counts at 0 mbar, less one half, truncated
};

// The first limit the four values break, as the user reads it; empty when none.
std::string calibrationFault(float pressureHigh, float pressureLow, uint16_t sensorHigh, uint16_t sensorLow);
// The line through both points; only for values without a fault.
CalibrationLine calibrationLine(float pressureHigh, float pressureLow, uint16_t sensorHigh, uint16_t sensorLow);

// Copies the four calibration controls into the working settings record.
void ReadCalVals();
// Checks the working record's calibration and shows factor and offset; 0, or 1
// after a limit message.
int cal_calc();

// Calibrate menu: with a link open, shows CAL in place of the other views with the
// live view's timer running, which keeps the pressure on CAL current.
void MenuCalCallback(int menuBar, int menuItem, void *callbackData, int panel);
int CalSearchLCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CalSearchHCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CalOkLCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CalOkHCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CalSaveCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int GetFactoryCalCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
