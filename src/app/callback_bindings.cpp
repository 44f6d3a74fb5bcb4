// The callbacks that the resource binds to panels, controls and menu items. A view
// that is not built yet has no binding here: its menu is present and does nothing.

#include "app/device_info.h"
#include "app/factory_panel.h"
#include "app/main_window.h"
#include "app/panels.h"
#include "app/uir.h"
#include "platform/ui.h"

void bindCallbacks()
{
    InstallPanelCallback(panels.panel, MainCallback, nullptr);
    InstallPanelCallback(panels.meas, MeasPanelCallback, nullptr);

    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_EXIT, MenuExitCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_MEAS, MenuMeasCallback, nullptr);

    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_PASSWORD, PasswordCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_INFO, InfoCallback, nullptr);
    InstallCtrlCallback(panels.panel, PANEL_TIMER, TimeoutTimerCallback, nullptr);

    InstallMenuCallback(panels.menuBar, MENUBAR_FACTORY, MenuFactoryCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_Lesen, ReadFactoryCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_Senden, SendFactoryCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_calAllowed, NoCalCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_ctrlType, ControlTypeCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_timeReset, timeResetCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_calFactory, SetFactoryCalCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_setHWver, SetHWverCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_setMac, SetMacCallback, nullptr);
    InstallCtrlCallback(panels.factory, FACTORY_passwdDelete, PasswordDeleteCallback, nullptr);
}
