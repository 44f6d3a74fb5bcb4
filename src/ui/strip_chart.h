#pragma once

// The strip chart control kind: one trace of points that scroll in from the right.
// A form places it as a widget of class "StripChart" (a QCustomPlot); the chart
// keeps at most its points per screen, older points scroll out and are dropped.
// x counts points times the seconds per point; the y axis is scaled by hand.

#include <string>
#include <vector>

// Appends count points to the trace and redraws once.
int PlotStripChart(int panel, int control, const int *values, int count);
// Removes every point; the next point is drawn at the left edge again.
int ClearStripChart(int panel, int control);
// Points the chart shows across its width (the scrolling length).
int SetStripChartPointsPerScreen(int panel, int control, int points);
int GetStripChartPointsPerScreen(int panel, int control, int *points);
// Seconds each point stands for on the x axis.
int SetStripChartSecondsPerPoint(int panel, int control, double seconds);
int GetStripChartSecondsPerPoint(int panel, int control, double *seconds);
// Manual scaling of the y axis.
int SetStripChartYRange(int panel, int control, double minimum, double maximum);
int GetStripChartYRange(int panel, int control, double *minimum, double *maximum);
// A logarithmic pressure axis (on = 1) from 0.1 mbar up to the y range's maximum; 0 is
// the linear axis of the y range.
int SetStripChartLogScale(int panel, int control, int on);
// The axis shown now, zoomed or panned by the mouse or as the settings give it.
int GetStripChartShownRange(int panel, int control, double *xMin, double *xMax, double *yMin, double *yMax);
// The points on the chart, oldest first (tests, printing checks).
int GetStripChartPoints(int panel, int control, std::vector<int> &values);

// Whether the system has a default printer.
bool HasDefaultPrinter();

// Prints the control scaled to the print area of the print attributes, without a
// dialog, below the lines of header (if any). An empty outputPdf prints on the default
// printer; a path prints into that PDF file. Returns 0, or -1 when the control is
// missing or the print failed.
int PrintCtrl(int panel, int control, const std::string &outputPdf, const std::vector<std::string> &header = {});
