// The callbacks that the resource binds to panels, controls and menu items. A view
// that is not built yet has no binding here: its menu is present and does nothing.

#include "app/log_files_view.h"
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

    InstallMenuCallback(panels.menuBar, MENUBAR_LOGFILES, MenuLogfileCallback, nullptr);
    InstallCtrlCallback(panels.logfiles, LOGFILES_getList, GetLogListCallback, nullptr);
    InstallCtrlCallback(panels.logfiles, LOGFILES_Lesen, ReadLogCallback, nullptr);
    InstallCtrlCallback(panels.logfiles, LOGFILES_deleteLog, DeleteLogCallback, nullptr);
}
