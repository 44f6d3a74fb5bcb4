#pragma once

// The live measurement view MEAS: its timer polls pressure and setpoint, draws the
// pressure on the strip chart and stores a down-sampled copy in the curve memory;
// its buttons start and stop the controller's modes, step the setpoint and vent.

#include "app/run_recording.h"

#include <cstdint>

inline constexpr int kCurveCapacity = 10000;
// The registry value that keeps the "logarithmic" choice of the pressure axis.
inline constexpr char kLogPressureAxisValue[] = "LogPressureAxis";

struct LiveViewState {
    int pollTick = 0;       // timer ticks since the last poll, 0..4
    int saveTick = 0;       // polls since the last stored sample
    int saveDivider = 2;    // polls per stored sample: intervall x 2
    int holdTicks = 0;      // ticks for which the left button has been held on UP or DOWN
    int activeMode = 0;     // mode last started from this panel, 0 = none
    bool onlinePlotStopped = false;  // live points are not drawn: the user stopped the online graph
    bool curveLoaded = false;        // a loaded curve holds the chart and the memory alone
    bool loadedInMemory = false;     // the memory holds loaded samples, which a mode start drops
    int32_t curveMem[kCurveCapacity] = {};
    int32_t curveInterval[kCurveCapacity] = {};  // s since the sample before, when each was stored
    int curveCount = 0;
    RunRecording recording;
};
extern LiveViewState live;
void resetLiveView();

// The chart's live settings from druckanz, intervall and zeit (after a mode start
// that ends a loaded curve).
void applyLiveChartSettings();
// Profile labels, mouse watching of UP, DOWN and AIR; called once the panels are loaded.
void setUpLiveView();

int MeasTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ModeStartCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ModeUpCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ModeDownCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ModeOKCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ModePminCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ModeAirCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int DruckAnzCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int IntervallCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// "logarithmic": the pressure axis in decades, kept with the program's settings.
int LogScaleCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ZeitCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
