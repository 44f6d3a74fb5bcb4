// The callbacks that the resource binds to panels, controls and menu items. A view
// that is not built yet has no binding here: its menu is present and does nothing.

#include "app/calibration.h"
#include "app/device_info.h"
#include "app/factory_panel.h"
#include "app/com_settings.h"
#include "app/log_files_view.h"
#include "app/live_view.h"
#include "app/curve_memory.h"
#include "app/main_window.h"
#include "app/panels.h"
#include "app/run_recording.h"
#include "app/settings_editor.h"
#include "app/status_line.h"
#include "app/settings_files.h"
#include "app/test_panel.h"
#include "app/uir.h"
#include "app/update_popup.h"
#include "ui/ui.h"

// Ties the handlers to the panels, controls and menu items. The handles in panels are read here,
// so they have to be filled before the call. An ID goes with the panel of its prefix:
// CAL_calFactory and FACTORY_calFactory are two controls with two handlers. No handler gets
// callback data, as nullptr is passed throughout, so handlers find their state in shared objects
// such as panels and workingSettings.
void bindCallbacks()
{
    // Panel callbacks take events of the window as a whole, such as the EVENT_CLOSE that
    // ComPanelCallback waits for; events of single controls go to the control callbacks.
    InstallPanelCallback(panels.panel, MainCallback, nullptr);
    InstallPanelCallback(panels.meas, MeasPanelCallback, nullptr);

    // A menu callback has no event argument, so it acts as soon as it is called, whereas a control
    // callback also sees other events and has to pick out its own, as ComSearchCallback does with
    // EVENT_COMMIT.
    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_EXIT, MenuExitCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_MEAS, MenuMeasCallback, nullptr);

    // The live view and the curve memory.
    InstallCtrlCallback(panels.meas, MEAS_TIMER, MeasTimerCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_Start, ModeStartCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_UP, ModeUpCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_DOWN, ModeDownCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_OK, ModeOKCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_Pmin, ModePminCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_AIR, ModeAirCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_druckanz, DruckAnzCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_intervall, IntervallCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_zeit, ZeitCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_logScale, LogScaleCallback, nullptr);
    // This control sits on the main panel, although the other controls of this group are on MEAS,
    // hence the different handle.
    InstallCtrlCallback(panels.panel, PANEL_statusRecording, StatusRecordingCallback, nullptr);
    InstallCtrlCallback(panels.meas, MEAS_clear, MemClearCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_MEMSAVE, MemSaveCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_ITEM1, MemLoadCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_CURVEPRINT, PrintCurveCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_RECORD_START, RecordStartCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_RECORD_STOP, RecordStopCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_RECORD_MODERUNS, RecordModeRunsCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_RECORD_FOLDER, RecordFolderCallback, nullptr);

    // The settings editor and settings files.
    bindSettingsEditorMarks();
    InstallCtrlCallback(panels.panel, PANEL_Lesen, ReadSettingsCallback, nullptr);
    InstallCtrlCallback(panels.panel, PANEL_Senden, SendSettingsCallback, nullptr);
    // SetClockCallback serves two controls, this one and TEST_setClock, so a change to it affects
    // both panels.
    InstallCtrlCallback(panels.panel, PANEL_setClock, SetClockCallback, nullptr);
    InstallCtrlCallback(panels.panel, PANEL_factoryReset, FactoryResetCallback, nullptr);
    int programPage = 0;
    // The two program line buttons lie on a tab page, which is a panel of its own: they are
    // addressed through the page's handle, so it has to be fetched before the two installs below.
    GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, PROGTAB_PAGE, &programPage);
    InstallCtrlCallback(programPage, PROGTAB_addPgmLine, AddPgmLineCallback, nullptr);
    InstallCtrlCallback(programPage, PROGTAB_deletePgmLine, DeletePgmLineCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_EINST, MenuEinstCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_SAVE, SaveCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_LOAD, LoadCallback, nullptr);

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

    // MenuCommunicationCallback pauses the live timers before it shows this pop-up. Closing the
    // window reaches ComPanelCallback, which removes the pop-up and restarts the paused timer;
    // without this binding that restart would not happen on a close.
    InstallPanelCallback(panels.comset, ComPanelCallback, nullptr);
    // The search fills the COMSET_serverIP list, from which ComConnectCallback later takes the
    // address, cut at the first ": " so that the reply text falls away.
    InstallCtrlCallback(panels.comset, COMSET_search, ComSearchCallback, nullptr);
    InstallCtrlCallback(panels.comset, COMSET_comOK, ComConnectCallback, nullptr);
    // Unlike the panel's close event, this button also closes the link and ends the link recovery,
    // and it restarts no timer.
    InstallCtrlCallback(panels.comset, COMSET_comClose, ComCloseCallback, nullptr);
    InstallMenuCallback(panels.menuBar, MENUBAR_COM, MenuCommunicationCallback, nullptr);

    InstallMenuCallback(panels.menuBar, MENUBAR_LOGFILES, MenuLogfileCallback, nullptr);
    InstallCtrlCallback(panels.logfiles, LOGFILES_getList, GetLogListCallback, nullptr);
    InstallCtrlCallback(panels.logfiles, LOGFILES_Lesen, ReadLogCallback, nullptr);
    InstallCtrlCallback(panels.logfiles, LOGFILES_deleteLog, DeleteLogCallback, nullptr);

    InstallMenuCallback(panels.menuBar, MENUBAR_FILE_UPDATE, UpdateCallback, nullptr);
    InstallPanelCallback(panels.update, UpdatePanelCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_select, SelectFwCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_write, WriteFwCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_verify, VerifyFwCallback, nullptr);
    InstallCtrlCallback(panels.update, UPDATE_exit, ExitFwCallback, nullptr);
    // Not a callback: it hands over the panel's handle, so it too needs panels.update to be
    // filled.
    showUpdateProgressIn(panels.update);

    InstallMenuCallback(panels.menuBar, MENUBAR_CALIBRATE, MenuCalCallback, nullptr);
    // The L and H handlers differ just in the point they pass on, so a swapped pair would still
    // run but put the count into the other point's control.
    InstallCtrlCallback(panels.cal, CAL_SearchL, CalSearchLCallback, nullptr);
    InstallCtrlCallback(panels.cal, CAL_SearchH, CalSearchHCallback, nullptr);
    InstallCtrlCallback(panels.cal, CAL_OkL, CalOkLCallback, nullptr);
    InstallCtrlCallback(panels.cal, CAL_OkH, CalOkHCallback, nullptr);
    InstallCtrlCallback(panels.cal, CAL_Save, CalSaveCallback, nullptr);
    InstallCtrlCallback(panels.cal, CAL_calFactory, GetFactoryCalCallback, nullptr);

    // MenuCalCallback switches this timer off before it hides the test panel.
    InstallCtrlCallback(panels.test, TEST_TIMER, TestTimerCallback, nullptr);
    InstallCtrlCallback(panels.test, TEST_ButtonAusgang, AusgangCallback, nullptr);
    InstallCtrlCallback(panels.test, TEST_ButtonAutotestAusgang, AutotestAusgangCallback, nullptr);
    InstallCtrlCallback(panels.test, TEST_ButtonDATest, DATestCallBack, nullptr);
    InstallCtrlCallback(panels.test, TEST_ButtonBeepTest, BeepTestCallback, nullptr);
    InstallCtrlCallback(panels.test, TEST_Lesen, ReadTestCallback, nullptr);
    InstallCtrlCallback(panels.test, TEST_Auto, AutoTestCallback, nullptr);
    InstallCtrlCallback(panels.test, TEST_lcdBacklight, backlightCallback, nullptr);
    InstallCtrlCallback(panels.test, TEST_setClock, SetClockCallback, nullptr);
}
