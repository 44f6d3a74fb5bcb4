#include "app/main_window.h"

#include "app/panels.h"
#include "app/startup.h"
#include "app/uir.h"
#include "link/link.h"
#include "ui/ui.h"

void SetAdminDim()
{
    SetCtrlAttribute(panels.cal, CAL_NumDruckOffs, ATTR_CTRL_MODE, VAL_NORMAL);
    SetCtrlAttribute(panels.cal, CAL_NumDruckFakt, ATTR_CTRL_MODE, VAL_NORMAL);
    SetMenuBarAttribute(panels.menuBar, MENUBAR_FACTORY, ATTR_DIMMED, 0);
    SetMenuBarAttribute(panels.menuBar, MENUBAR_CALIBRATE, ATTR_DIMMED, 0);
}

int MainCallback(int, int event, void *, int, int)
{
    if (event == EVENT_CLOSE)
        QuitUserInterface(0);
    return 0;
}

int MeasPanelCallback(int, int event, void *, int, int)
{
    if (event == EVENT_CLOSE)
        QuitUserInterface(0);
    return 0;
}

void MenuExitCallback(int, int, void *, int) { QuitUserInterface(0); }

void MenuMeasCallback(int, int, void *, int)
{
    if (!linkOpen())
        return;
    for (int view : {panels.meas, panels.test, panels.cal, panels.factory, panels.logfiles})
        HidePanel(view);
    if (startup.testMode) {
        DisplayPanel(panels.test);
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
        SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 1);
    } else {
        DisplayPanel(panels.meas);
        SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
    }
}
