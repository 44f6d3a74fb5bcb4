/*
 * Switches between the live views and keeps their timers in step with what is on screen, marks the
 * title when offline, unlocks the administrator controls and ends the event loop on close or exit.
 */
#include "app/main_window.h"

#include "app/current_link.h"
#include "app/panels.h"
#include "app/startup.h"
#include "app/uir.h"
#include "device/connection.h"
#include "link/link.h"
#include "ui/ui.h"

#include <string>
#include <string_view>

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
        // The other view's timer is stopped before this one starts, so the two do not poll side by
        // side.
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 0);
        SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 1);
    } else {
        DisplayPanel(panels.meas);
        SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
        SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
    }
}

void showOfflineInTitle(bool offline)
{
    constexpr std::string_view suffix = Connection::kOfflineSuffix;
    std::string title;
    GetPanelAttribute(panels.panel, ATTR_TITLE, title);
    // Removes each copy of the suffix before adding one, so repeated calls with the same value
    // leave the title unchanged.
    for (size_t at = title.find(suffix); at != std::string::npos; at = title.find(suffix))
        title.erase(at, suffix.size());
    if (offline)
        title += suffix;
    SetPanelAttribute(panels.panel, ATTR_TITLE, title);
}

void startLiveViewIfShown()
{
    const int view = startup.testMode ? panels.test : panels.meas;
    int shown = 0;
    // A view that is hidden, or whose visibility cannot be read, is not started; MenuMeasCallback
    // enables its timer when the user opens it.
    if (GetPanelAttribute(view, ATTR_VISIBLE, &shown) != 0 || !shown)
        return;
    SetCtrlAttribute(view, startup.testMode ? int(TEST_TIMER) : int(MEAS_TIMER), ATTR_ENABLED, 1);
}
