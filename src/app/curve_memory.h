#pragma once

// The curve memory's files and print: File > Save memory, Load memory, Print curve
// and the clear button of MEAS. A curve file (".lst") is text: four header lines
// (tag and time of the save, unit, "Scale: druckanz intervall zeit", column
// heading), then one "index<TAB>value" line per sample.

#include <string>

// Where Print curve prints: the PDF file named by the site configuration key
// "print/CurvePdfFile" when it is set, else the default printer, else (no printer
// installed) kFallbackCurvePdf in the current directory. A PDF never replaces an
// earlier file (the name gets "-2", "-3" ...), and a box tells where it went.
inline constexpr char kCurvePdfKey[] = "print/CurvePdfFile";
inline constexpr char kFallbackCurvePdf[] = "TRM440-curve.pdf";

int MemClearCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
void MemSaveCallback(int menuBar, int menuItem, void *callbackData, int panel);
void MemLoadCallback(int menuBar, int menuItem, void *callbackData, int panel);
void PrintCurveCallback(int menuBar, int menuItem, void *callbackData, int panel);
