#pragma once

// The service test panel (test mode only): the controller's inputs, key code,
// encoder, analogue values and outputs, the five switchable outputs, the analogue
// output, the buzzer and the backlight, and the automatic output test.

// The output byte the switches ask for ("All" sets all five bits); also stored in *bits.
int AusgangRead(int *bits);
// Sets the five output switches to bits 0 to 4; "All" keeps its state.
void AusgangSet(int bits);
// Reads the I/O state and the analogue values into the displays. 0, or the result
// of the reading that failed; a failed reading changes none of its displays.
int TestwerteAnzeigen();

int AusgangCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int DATestCallBack(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int BeepTestCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int backlightCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ReadTestCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AutotestAusgangCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AutoTestCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int TestTimerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
