// The callbacks that the resource binds to panels, controls and menu items. A view
// that is not built yet has no binding here: its menu is present and does nothing.

#include "app/com_settings.h"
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

    InstallPanelCallback(panels.comset, ComPanelCallback, nullptr);
    InstallCtrlCallback(panels.comset, COMSET_search, ComSearchCallback, nullptr);
    InstallCtrlCallback(panels.comset, COMSET_comOK, ComConnectCallback, nullptr);
    InstallCtrlCallback(panels.comset, COMSET_comClose, ComCloseCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_COM, MenuCommunicationCallback, nullptr);
}
