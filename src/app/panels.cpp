/*
 * Loads the main window, its child panels and the menu bar from one resource and prepares them for
 * use. Their handles go into the shared panels structure, which the set-up functions and the
 * callback binding rely on; these therefore run only after each load has succeeded. The resource
 * has to be declared before the first load. A failed load ends the sequence at once.
 */
#include "app/panels.h"

#include "app/run_recording.h"

#include "app/factory_panel.h"
#include "app/live_view.h"
#include "app/log_files_view.h"
#include "app/uir.h"
#include "platform/profile.h"
#include "ui/ui.h"

#include <QtGlobal>

PanelHandles panels;

namespace {
// Ties each panel's name to its id and control names. The five TAB entries have id 0 and are
// absent from kChildren, so loadUserInterface() does not load them as panels of their own.
void declareResource()
{
    DeclareUirFile(kUirFile,
                   {
                       {"PANEL", PANEL, kPanelControlNames},
                       {"MEAS", MEAS, kMeasControlNames},
                       {"TEST", TEST, kTestControlNames},
                       {"CAL", CAL, kCalControlNames},
                       {"FACTORY", FACTORY, kFactoryControlNames},
                       {"COMSET", COMSET, kComsetControlNames},
                       {"UPDATE", UPDATE, kUpdateControlNames},
                       {"LOGFILES", LOGFILES, kLogfilesControlNames},
                       {"MANUTAB", 0, kManutabControlNames},
                       {"AUTOTAB", 0, kAutotabControlNames},
                       {"PROGTAB", 0, kProgtabControlNames},
                       {"MULTITAB", 0, kMultitabControlNames},
                       {"CLEANTAB", 0, kCleantabControlNames},
                   },
                   {{MENUBAR, kMenuBarItemNames}});
}

// The children of PANEL in the order they are loaded.
struct ChildPanel {
    int resourceId;
    // The field of PanelHandles that receives the handle, so that one loop can fill them all.
    int PanelHandles::*handle;
};
constexpr ChildPanel kChildren[] = {
    {MEAS, &PanelHandles::meas},       {TEST, &PanelHandles::test},     {CAL, &PanelHandles::cal},
    {FACTORY, &PanelHandles::factory}, {COMSET, &PanelHandles::comset}, {UPDATE, &PanelHandles::update},
    {LOGFILES, &PanelHandles::logfiles},
};
}

int loadUserInterface()
{
    // The forms are built into the library; this pulls them into the program.
    Q_INIT_RESOURCE(TRM440);
    declareResource();
    // Clears handles of an earlier load, so that after a failure the fields not reached read 0
    // rather than an old handle.
    panels = PanelHandles{};
    panels.panel = LoadPanel(0, kUirFile, PANEL);
    if (panels.panel < 0)
        return -1;
    for (const ChildPanel &child : kChildren) {
        // The main window's handle is the parent here, which is why PANEL is loaded ahead of the
        // loop.
        panels.*child.handle = LoadPanel(panels.panel, kUirFile, child.resourceId);
        if (panels.*child.handle < 0)
            return -1;
    }
    panels.menuBar = LoadMenuBar(panels.panel, kUirFile, MENUBAR);
    if (panels.menuBar < 0)
        return -1;
    if (isProfile115()) {
        SetPanelAttribute(panels.panel, ATTR_TITLE, "PC-Control TRM440");
        // sleepTime holds whole minutes in this profile.
        SetCtrlAttribute(panels.panel, PANEL_sleepTime, ATTR_LABEL_TEXT, "Set Sleep Time");
    }
    setFactoryPanelProfile();
    setUpLogFilesPanel();
    setUpLiveView();
    setUpRecording();
    bindCallbacks();
    return 0;
}

void resetPanels()
{
    ResetUserInterface();
    panels = PanelHandles{};
}
