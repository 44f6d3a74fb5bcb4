/*
 * Gives the pressure controls their limits, common ones first and then the narrower bounds of the
 * two calibration pressures, and resets the live chart's pressure axis.
 */
#include "app/pressure_limits.h"

#include "app/panels.h"
#include "app/uir.h"
#include "ui/strip_chart.h"
#include "ui/ui.h"

namespace {
constexpr double kCalLowPressureMax = 250;
constexpr double kCalHighPressureMin = 500;

struct PressureControl {
    // A member pointer rather than a handle, because the table is constant while the handles are
    // known only after loading.
    int PanelHandles::*panel;
    int control;
};
constexpr PressureControl kLimitedControls[] = {
    {&PanelHandles::panel, PANEL_NumHysterese},
    {&PanelHandles::cal, CAL_CalP_H},
    {&PanelHandles::cal, CAL_CalP_L},
};
}

void show_units()
{
    for (const PressureControl &limited : kLimitedControls)
        SetCtrlAttribute(panels.*limited.panel, limited.control, ATTR_MAX_VALUE, double(kPressureLimit));
    for (const PressureControl &limited : kLimitedControls)
        SetCtrlAttribute(panels.*limited.panel, limited.control, ATTR_PRECISION, 0);
    // Must follow the common loop, which would set this maximum of 250 back to 1100. CAL_CalP_H
    // keeps 1100 and so ranges from 500 to 1100.
    SetCtrlAttribute(panels.cal, CAL_CalP_L, ATTR_MAX_VALUE, kCalLowPressureMax);
    SetCtrlAttribute(panels.cal, CAL_CalP_H, ATTR_MIN_VALUE, kCalHighPressureMin);
    // The live view's pressure range.
    SetCtrlVal(panels.meas, MEAS_druckanz, kPressureLimit);
    SetStripChartYRange(panels.meas, MEAS_STRIPCHART, 0, kPressureLimit);
}
