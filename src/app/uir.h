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
inline constexpr int MENUBAR = 1;

// ---- controls, panel by panel: X(panel, control name)

#define TRM_PANEL_CONTROLS(X) \
    X(PANEL, TEXTBOX)         \
    X(PANEL, TIMER)

#define TRM_MEAS_CONTROLS(X) \
    X(MEAS, TIMER)

#define TRM_TEST_CONTROLS(X) \
    X(TEST, TIMER)

#define TRM_CAL_CONTROLS(X) \
    X(CAL, NumDruckOffs)    \
    X(CAL, NumDruckFakt)

#define TRM_FACTORY_CONTROLS(X)

#define TRM_COMSET_CONTROLS(X) \
    X(COMSET, comMode)         \
    X(COMSET, comPort)         \
    X(COMSET, serverIP)

#define TRM_UPDATE_CONTROLS(X) \
    X(UPDATE, NUMERICSLIDE)    \
    X(UPDATE, state)           \
    X(UPDATE, select)          \
    X(UPDATE, exit)            \
    X(UPDATE, verify)          \
    X(UPDATE, write)           \
    X(UPDATE, file)            \
    X(UPDATE, transfer)

#define TRM_LOGFILES_CONTROLS(X)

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
    X(MENUBAR_COM, com)

#define TRM_UIR_CONSTANT(panel, name) panel##_##name,
#define TRM_UIR_NAME(panel, name) #name,
#define TRM_UIR_ITEM_CONSTANT(constant, name) constant,
#define TRM_UIR_ITEM_NAME(constant, name) #name,

// The first control of a panel has the constant 2.
enum PanelControl { PANEL_BEFORE_FIRST_ = 1, TRM_PANEL_CONTROLS(TRM_UIR_CONSTANT) };
enum MeasControl { MEAS_BEFORE_FIRST_ = 1, TRM_MEAS_CONTROLS(TRM_UIR_CONSTANT) };
enum TestControl { TEST_BEFORE_FIRST_ = 1, TRM_TEST_CONTROLS(TRM_UIR_CONSTANT) };
enum CalControl { CAL_BEFORE_FIRST_ = 1, TRM_CAL_CONTROLS(TRM_UIR_CONSTANT) };
enum ComsetControl { COMSET_BEFORE_FIRST_ = 1, TRM_COMSET_CONTROLS(TRM_UIR_CONSTANT) };
enum UpdateControl { UPDATE_BEFORE_FIRST_ = 1, TRM_UPDATE_CONTROLS(TRM_UIR_CONSTANT) };
// The menu bar itself is 1.
enum MenuBarItem { MENUBAR_BEFORE_FIRST_ = 1, TRM_MENUBAR_ITEMS(TRM_UIR_ITEM_CONSTANT) };

// Control names in constant order, for the loader.
inline const std::vector<std::string> kPanelControlNames{TRM_PANEL_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kMeasControlNames{TRM_MEAS_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kTestControlNames{TRM_TEST_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kCalControlNames{TRM_CAL_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kFactoryControlNames{TRM_FACTORY_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kComsetControlNames{TRM_COMSET_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kUpdateControlNames{TRM_UPDATE_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kLogfilesControlNames{TRM_LOGFILES_CONTROLS(TRM_UIR_NAME)};
inline const std::vector<std::string> kMenuBarItemNames{TRM_MENUBAR_ITEMS(TRM_UIR_ITEM_NAME)};
