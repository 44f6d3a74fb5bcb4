#pragma once

// Constants of the user-interface resource "TRM440.uir" (resources/TRM440.qrc):
// the panels and the menu bar by resource number, their controls and menu items
// by position. Each list below gives the constants of one panel in order, from 2;
// at load every name is looked up in the panel's form, so the lists and the forms
// cannot drift apart unnoticed.

#include <string>
#include <vector>

inline constexpr char kUirFile[] = "TRM440.uir";

// Resource numbers.
enum UirPanel { CAL = 1, COMSET = 2, FACTORY = 3, LOGFILES = 4, MEAS = 5, PANEL = 6, TEST = 7, UPDATE = 8 };
// The pages of settingTabs in tab order.
enum SettingTab { MANUTAB_PAGE = 0, AUTOTAB_PAGE = 1, PROGTAB_PAGE = 2, MULTITAB_PAGE = 3, CLEANTAB_PAGE = 4 };
inline constexpr int MENUBAR = 1;

// ---- controls, panel by panel: X(panel, control name)

#define TRM_PANEL_CONTROLS(X) \
    X(PANEL, TEXTBOX)         \
    X(PANEL, TIMER)           \
    TRM_SETTINGS_EDITOR_CONTROLS(X) \
    X(PANEL, statusLink)      \
    X(PANEL, statusMode)      \
    X(PANEL, statusRecording)

// The settings editor: the global settings and the tab control of the mode pages.
#define TRM_SETTINGS_EDITOR_CONTROLS(X) \
    X(PANEL, NumHysterese)              \
    X(PANEL, AUTO_START)                \
    X(PANEL, coolingMode)               \
    X(PANEL, waterTime)                 \
    X(PANEL, allowVent)                 \
    X(PANEL, sleepTime)                 \
    X(PANEL, Lesen)                     \
    X(PANEL, Senden)                    \
    X(PANEL, setClock)                  \
    X(PANEL, factoryReset)              \
    X(PANEL, settingTabs)

// The tab pages of settingTabs, each a panel of its own.
#define TRM_MANUTAB_CONTROLS(X) \
    X(MANUTAB, NumSollwert)     \
    X(MANUTAB, NumHalteZeit)    \
    X(MANUTAB, AIR_ON)

#define TRM_AUTOTAB_CONTROLS(X) \
    X(AUTOTAB, NumAutoSchwelle) \
    X(AUTOTAB, AutoDestRampP)   \
    X(AUTOTAB, AutoDestRampT)   \
    X(AUTOTAB, NumCycles)       \
    X(AUTOTAB, NumAutoProz)     \
    X(AUTOTAB, AIR_ON)

#define TRM_PROGTAB_CONTROLS(X) \
    X(PROGTAB, TABLE)           \
    X(PROGTAB, NumCycles)       \
    X(PROGTAB, AIR_ON)          \
    X(PROGTAB, addPgmLine)      \
    X(PROGTAB, deletePgmLine)

#define TRM_MULTITAB_CONTROLS(X) \
    X(MULTITAB, NumSollwert)     \
    X(MULTITAB, NumAutoSchwelle) \
    X(MULTITAB, NumOverTravel)

#define TRM_CLEANTAB_CONTROLS(X) \
    X(CLEANTAB, CleaningTime)

#define TRM_MEAS_CONTROLS(X) \
    X(MEAS, AIR)             \
    X(MEAS, DOWN)            \
    X(MEAS, UP)              \
    X(MEAS, Pmin)            \
    X(MEAS, OK)              \
    X(MEAS, Start)           \
    X(MEAS, STRIPCHART)      \
    X(MEAS, druckanz)        \
    X(MEAS, memanz)          \
    X(MEAS, intervall)       \
    X(MEAS, zeit)            \
    X(MEAS, clear)           \
    X(MEAS, Druck)           \
    X(MEAS, Mode)            \
    X(MEAS, pu)              \
    X(MEAS, TIMER)           \
    X(MEAS, PICTURE)         \
    X(MEAS, setpoint)        \
    X(MEAS, logScale)

#define TRM_TEST_CONTROLS(X) \
    X(TEST, TIMER)          \
    X(TEST, TEXTBOX)        \
    X(TEST, errorAll)       \
    X(TEST, errorEep)       \
    X(TEST, errorFlash)     \
    X(TEST, errorLog)       \
    X(TEST, NumInput) \
    X(TEST, InputBit0) \
    X(TEST, NumKey) \
    X(TEST, NumOut) \
    X(TEST, outDiag) \
    X(TEST, NumDac) \
    X(TEST, Encoder) \
    X(TEST, uSensor) \
    X(TEST, current) \
    X(TEST, uBattery) \
    X(TEST, temperature) \
    X(TEST, AusgBit0) \
    X(TEST, AusgBit1) \
    X(TEST, AusgBit2) \
    X(TEST, AusgBit3) \
    X(TEST, AusgBit4) \
    X(TEST, AusgBitAll) \
    X(TEST, ButtonAusgang) \
    X(TEST, ButtonAutotestAusgang) \
    X(TEST, ButtonDauertest) \
    X(TEST, ButtonDATest) \
    X(TEST, ButtonBeepTest) \
    X(TEST, Lesen) \
    X(TEST, Auto) \
    X(TEST, lcdBacklight) \
    X(TEST, setClock) \
    X(TEST, TEXTMSG_2) \
    X(TEST, TEXTMSG_4)

#define TRM_CAL_CONTROLS(X) \
    X(CAL, NumDruckOffs)    \
    X(CAL, NumDruckFakt)    \
    X(CAL, CalP_H)          \
    X(CAL, CalP_L)          \
    X(CAL, CalV_H)          \
    X(CAL, CalV_L)          \
    X(CAL, TEXTMSG)         \
    X(CAL, TEXTMSG_9)       \
    X(CAL, TEXTMSG_2)       \
    X(CAL, SearchL)         \
    X(CAL, OkL)             \
    X(CAL, TEXTMSG_10)      \
    X(CAL, TEXTMSG_12)      \
    X(CAL, SearchH)         \
    X(CAL, OkH)             \
    X(CAL, TEXTMSG_11)      \
    X(CAL, Save)            \
    X(CAL, calFactory)      \
    X(CAL, Druck)           \
    X(CAL, pu)

#define TRM_FACTORY_CONTROLS(X) \
    X(FACTORY, Lesen)        \
    X(FACTORY, TEXTMSG)      \
    X(FACTORY, Senden)       \
    X(FACTORY, calAllowed)   \
    X(FACTORY, showLogo)     \
    X(FACTORY, onTimeStr)    \
    X(FACTORY, timeReset)    \
    X(FACTORY, hVerString)   \
    X(FACTORY, macAddress)   \
    X(FACTORY, CalLowPress)  \
    X(FACTORY, CalHighPress) \
    X(FACTORY, deviceName)   \
    X(FACTORY, ctrlType)     \
    X(FACTORY, numMot)       \
    X(FACTORY, TEXTMSG_11)   \
    X(FACTORY, interval)     \
    X(FACTORY, calFactory)   \
    X(FACTORY, setHWver)     \
    X(FACTORY, setMac)       \
    X(FACTORY, passwdDelete) \
    X(FACTORY, DECORATION_5) \
    X(FACTORY, DECORATION_6) \
    X(FACTORY, DECORATION_7) \
    X(FACTORY, DECORATION_8) \
    X(FACTORY, hwMinor)      \
    X(FACTORY, TEXTMSG_2)    \
    X(FACTORY, hwMajor)

#define TRM_COMSET_CONTROLS(X) \
    X(COMSET, comMode)         \
    X(COMSET, comPort)         \
    X(COMSET, serverIP)        \
    X(COMSET, search)          \
    X(COMSET, comOK)           \
    X(COMSET, comClose)        \
    X(COMSET, comDevice)

#define TRM_UPDATE_CONTROLS(X) \
    X(UPDATE, NUMERICSLIDE)    \
    X(UPDATE, state)           \
    X(UPDATE, select)          \
    X(UPDATE, exit)            \
    X(UPDATE, verify)          \
    X(UPDATE, write)           \
    X(UPDATE, file)            \
    X(UPDATE, transfer)

#define TRM_LOGFILES_CONTROLS(X) \
    X(LOGFILES, TEXTMSG)         \
    X(LOGFILES, TABLE)           \
    X(LOGFILES, getList)         \
    X(LOGFILES, Lesen)           \
    X(LOGFILES, deleteLog)       \
    X(LOGFILES, progress)        \
    X(LOGFILES, timeLeft)

// ---- the menu bar, menus left to right and each menu's items top to bottom:
// X(constant, name in the form)

#define TRM_MENUBAR_ITEMS(X)                  \
    X(MENUBAR_FILE, File)                     \
    X(MENUBAR_FILE_SAVE, save)                \
    X(MENUBAR_FILE_LOAD, load)                \
    X(MENUBAR_FILE_SEPARATOR, SEPARATOR)      \
    X(MENUBAR_FILE_MEMSAVE, memsave)          \
    X(MENUBAR_FILE_ITEM1, ITEM1)              \
    X(MENUBAR_FILE_CURVEPRINT, curveprint)    \
    X(MENUBAR_FILE_SEPARATOR_3, SEPARATOR_3)  \
    X(MENUBAR_FILE_PASSWORD, password)        \
    X(MENUBAR_FILE_INFO, info)                \
    X(MENUBAR_FILE_UPDATE, update)            \
    X(MENUBAR_FILE_SEPARATOR_2, SEPARATOR_2)  \
    X(MENUBAR_FILE_EXIT, exit)                \
    X(MENUBAR_MEAS, meas)                     \
    X(MENUBAR_LOGFILES, logFiles)             \
    X(MENUBAR_EINST, einst)                   \
    X(MENUBAR_CALIBRATE, calibrate)           \
    X(MENUBAR_FACTORY, factory)               \
    X(MENUBAR_COM, com)                       \
    X(MENUBAR_RECORD, Record)                 \
    X(MENUBAR_RECORD_START, recordStart)      \
    X(MENUBAR_RECORD_STOP, recordStop)        \
    X(MENUBAR_RECORD_SEPARATOR, SEPARATOR_4)  \
    X(MENUBAR_RECORD_MODERUNS, recordModeRuns) \
    X(MENUBAR_RECORD_FOLDER, recordFolder)

#define TRM_UIR_CONSTANT(panel, name) panel##_##name,
#define TRM_UIR_NAME(panel, name) #name,
#define TRM_UIR_ITEM_CONSTANT(constant, name) constant,
#define TRM_UIR_ITEM_NAME(constant, name) #name,

// The first control of a panel has the constant 2.
enum PanelControl { PANEL_BEFORE_FIRST_ = 1, TRM_PANEL_CONTROLS(TRM_UIR_CONSTANT) };
// The entry set to 1 is only an anchor that makes the list start at 2: MEAS_AIR is 2, MEAS_DOWN is
// 3.
enum MeasControl { MEAS_BEFORE_FIRST_ = 1, TRM_MEAS_CONTROLS(TRM_UIR_CONSTANT) };
// The enums are unscoped, so their constants pass directly as the int control numbers of the
// user-interface calls. The panel prefix keeps equal names such as TIMER apart.
enum TestControl { TEST_BEFORE_FIRST_ = 1, TRM_TEST_CONTROLS(TRM_UIR_CONSTANT) };
enum FactoryControl { FACTORY_BEFORE_FIRST_ = 1, TRM_FACTORY_CONTROLS(TRM_UIR_CONSTANT) };
enum CalControl { CAL_BEFORE_FIRST_ = 1, TRM_CAL_CONTROLS(TRM_UIR_CONSTANT) };
enum ComsetControl { COMSET_BEFORE_FIRST_ = 1, TRM_COMSET_CONTROLS(TRM_UIR_CONSTANT) };
enum UpdateControl { UPDATE_BEFORE_FIRST_ = 1, TRM_UPDATE_CONTROLS(TRM_UIR_CONSTANT) };
enum ManutabControl { MANUTAB_BEFORE_FIRST_ = 1, TRM_MANUTAB_CONTROLS(TRM_UIR_CONSTANT) };
enum AutotabControl { AUTOTAB_BEFORE_FIRST_ = 1, TRM_AUTOTAB_CONTROLS(TRM_UIR_CONSTANT) };
enum ProgtabControl { PROGTAB_BEFORE_FIRST_ = 1, TRM_PROGTAB_CONTROLS(TRM_UIR_CONSTANT) };
enum MultitabControl { MULTITAB_BEFORE_FIRST_ = 1, TRM_MULTITAB_CONTROLS(TRM_UIR_CONSTANT) };
// With a single control, CLEANTAB_CleaningTime is 2.
enum CleantabControl { CLEANTAB_BEFORE_FIRST_ = 1, TRM_CLEANTAB_CONTROLS(TRM_UIR_CONSTANT) };
enum LogfilesControl { LOGFILES_BEFORE_FIRST_ = 1, TRM_LOGFILES_CONTROLS(TRM_UIR_CONSTANT) };
// The menu bar itself is 1.
enum MenuBarItem { MENUBAR_BEFORE_FIRST_ = 1, TRM_MENUBAR_ITEMS(TRM_UIR_ITEM_CONSTANT) };

// Control names in constant order, for the loader.
inline const std::vector<std::string> kPanelControlNames{TRM_PANEL_CONTROLS(TRM_UIR_NAME)};
// inline gives the program one shared vector, however many source files include this header.
inline const std::vector<std::string> kMeasControlNames{TRM_MEAS_CONTROLS(TRM_UIR_NAME)};
// To find a name from its constant, subtract 2: TEST_AusgBit0 is 19 and its name is at index 17.
inline const std::vector<std::string> kTestControlNames{TRM_TEST_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kCalControlNames{TRM_CAL_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kFactoryControlNames{TRM_FACTORY_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kComsetControlNames{TRM_COMSET_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kUpdateControlNames{TRM_UPDATE_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kLogfilesControlNames{TRM_LOGFILES_CONTROLS(TRM_UIR_NAME)};
// The tab pages have vectors of their own because each page is a panel with its own numbering from
// 2.
inline const std::vector<std::string> kManutabControlNames{TRM_MANUTAB_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kAutotabControlNames{TRM_AUTOTAB_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kProgtabControlNames{TRM_PROGTAB_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kMultitabControlNames{TRM_MULTITAB_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kCleantabControlNames{TRM_CLEANTAB_CONTROLS(TRM_UIR_NAME)};
// Menus and their items share one flat numbering: File is 2, its last item exit is 14 and the next
// menu, meas, is 15. A new item under File therefore moves every later menu.
inline const std::vector<std::string> kMenuBarItemNames{TRM_MENUBAR_ITEMS(TRM_UIR_ITEM_NAME)};
