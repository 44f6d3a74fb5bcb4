// The callbacks that the resource binds to panels, controls and menu items. A view
// that is not built yet has no binding here: its menu is present and does nothing.

#include "app/main_window.h"
#include "app/panels.h"
#include "app/uir.h"
#include "app/update_popup.h"
#include "platform/ui.h"

void bindCallbacks()
{
    InstallPanelCallback(panels.panel, MainCallback, nullptr);
    InstallPanelCallback(panels.meas, MeasPanelCallback, nullptr);

    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_EXIT, MenuExitCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_MEAS, MenuMeasCallback, nullptr);

    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_UPDATE, UpdateCallback, nullptr);
    InstallPanelCallback(panels.update, UpdatePanelCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_select, SelectFwCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_write, WriteFwCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_verify, VerifyFwCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_exit, ExitFwCallback, nullptr);
    showUpdateProgressIn(panels.update);
}
