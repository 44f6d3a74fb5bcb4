#pragma once

#include "ui/runtime.h"

#include <string>
#include <vector>

// The user-interface library: panels loaded from a resource, controls addressed
// by (panel handle, control constant), the menu bar, timer controls, callbacks,
// pop-up panels, cursors and the event loop.
//
// Panels are Qt Designer forms built into the program as Qt resources. A resource
// file "F" holds panel n as ":/F/panel/n.ui" and menu bar n as ":/F/menubar/n.ui".
// Each control is the widget whose objectName is the control's name (or, where a
// name repeats on the tab pages of one form, whose dynamic property "ctrlName" is);
// its label is the QLabel whose buddy it is (buttons and check boxes: their own text).
// Labels follow Qt's "&" for the access key; the attribute ATTR_LABEL_TEXT speaks
// the resource's form with a double underscore ("__File" is shown "File", F underlined).
//
// Control kinds and the widgets that stand for them:
//   command button            QPushButton
//   (buttons: dynamic property "shortcutKey", "F4", is a key that operates them)
//   toggle button, binary     QPushButton, checkable; dynamic properties "onText" and
//     switch                  "offText" give the text of the two positions (value 1 / 0)
//   check box                 QCheckBox (value 1 / 0)
//   LED                       QRadioButton in indicator mode (value 1 / 0)
//   numeric                   QSpinBox (whole numbers) or QDoubleSpinBox; the range is the
//                             spin box's; dynamic property "dataType" names the data type
//                             ("unsigned char", "short", "unsigned short", "int",
//                             "unsigned int", "float", "double")
//   numeric slide             QProgressBar
//   ring                      QComboBox; dynamic property "itemValues" ("1;1000;3000")
//                             gives the items' values, else they are 0, 1, 2 ...; an
//                             editable one also takes typed text, its string value
//   string                    QLineEdit
//   text message              QLabel
//   text box                  QPlainTextEdit (one line per block, no wrapping)
//   table                     QTableWidget
//   tab control               QTabWidget; each page is a panel of its own
//   timer                     any widget with the dynamic property "timer" (interval in
//                             seconds) and "timerEnabled"; it stands in the form only
//                             for the designer and is replaced by a QTimer at load
// Indicators: spin boxes, line edits and text boxes marked readOnly in the form, and
// LEDs, start in indicator mode.

class QAction;
class QObject;
class QWidget;

// ---------------------------------------------------------------------------
// Run time and event loop

// Creates the application object when there is none yet. Returns 0, or -1 when
// the user interface cannot be started.
int InitUserInterface(int &argc, char **argv);
// Runs the event loop until QuitUserInterface (ui/runtime.h) is called;
// returns its code.
int RunUserInterface();
// Discards every panel and menu bar, forgets callbacks, a pending quit, the timer
// suspension and the busy cursor (tests start each run afresh).
void ResetUserInterface();

// Redraws what changed on screen, and nothing else: no user input, timer or
// other callback runs (progress during a long exchange on the UI thread).
void ProcessDrawEvents();
// Delivers every pending event: input, timer ticks and their callbacks may run.
int ProcessSystemEvents();

// ---------------------------------------------------------------------------
// Errors returned by the functions below (0 = success)

enum UiError {
    kUiNoError = 0,
    kUiNoSuchControl = -1,   // unknown panel, control, menu bar or item
    kUiWrongKind = -2,       // the operation does not apply to this kind of control
    kUiNoSuchValue = -3,     // a ring holds no item with this value; index out of range
    kUiLoadFailed = -4,      // the resource or a control named in its table is missing
};

// ---------------------------------------------------------------------------
// Resources

// The controls of one panel (or tab page) of a resource file: controls[i] gets the
// constant i + 2. Tab pages are found by their page widget's objectName and have no
// resource number (0).
struct UirPanelTable {
    std::string name;
    int resourceId = 0;
    std::vector<std::string> controls;
};
// The items of a menu bar in the order of the bar, each menu followed by its items
// (separators by their names too): items[i] gets the constant i + 2.
struct UirMenuBarTable {
    int resourceId = 0;
    std::vector<std::string> items;
};
void DeclareUirFile(const std::string &file, std::vector<UirPanelTable> panels,
                    std::vector<UirMenuBarTable> menuBars);

// Loads a panel: parentPanel 0 makes a top-level window, otherwise a child panel that
// lies in the parent's client area (hidden until displayed). Returns the panel handle
// (> 0) or kUiLoadFailed.
int LoadPanel(int parentPanel, const std::string &file, int resourceId);
// Loads a menu bar onto a top-level panel; returns the menu bar handle (> 0) or kUiLoadFailed.
int LoadMenuBar(int panel, const std::string &file, int resourceId);
int DiscardPanel(int panel);

// Registers a widget made in code as a panel or a control (tests; panels built by hand).
int RegisterPanel(QWidget *panel);
void RegisterControl(int panel, int control, QObject *object);
QWidget *PanelWidget(int panel);
QWidget *ControlWidget(int panel, int control);
QObject *ControlObject(int panel, int control);
QAction *MenuItemAction(int menuBar, int menuItem);

// ---------------------------------------------------------------------------
// Callbacks and events

enum UiEvent {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,      // the user operated a control
    EVENT_LEFT_CLICK = 3,  // the left mouse button pressed on a control that watches the mouse
    EVENT_CLOSE = 11,      // the close box of a panel window
    EVENT_TIMER_TICK = 15, // a timer control's interval has passed
};

using PanelCallbackPtr = int (*)(int panel, int event, void *callbackData, int eventData1, int eventData2);
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void *callbackData, int eventData1,
                                int eventData2);
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void *callbackData, int panel);

int InstallPanelCallback(int panel, PanelCallbackPtr callback, void *callbackData);
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void *callbackData);
int InstallMenuCallback(int menuBar, int menuItem, MenuCallbackPtr callback, void *callbackData);

// Sends an event to a callback as the user interface would; *result gets its return
// value (0 when no callback is installed).
int CallPanelCallback(int panel, int event, int eventData1, int eventData2, int *result);
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2, int *result);
// One tick of a timer control, exactly as its interval passing would deliver it:
// nothing happens while the timer is disabled or timer callbacks are suspended.
// Returns 1 when the callback ran, 0 when not, or an error.
int FireTimerTick(int panel, int control);

// ---------------------------------------------------------------------------
// Panels

int DisplayPanel(int panel);
int HidePanel(int panel);
// Shows a child panel as a modal dialog window; it stays until RemovePopup.
int InstallPopup(int panel);
int RemovePopup(int panel);
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pagePanel);

enum UiAttribute {
    // panels
    ATTR_TITLE,             // string
    // panels and controls
    ATTR_VISIBLE,           // int 0/1
    // controls and menu items
    ATTR_DIMMED,            // int 0/1
    // controls
    ATTR_CTRL_MODE,         // VAL_NORMAL, VAL_HOT or VAL_INDICATOR
    ATTR_LABEL_TEXT,        // string
    ATTR_DATA_TYPE,         // numeric controls: UiDataType (read only)
    ATTR_MIN_VALUE,         // numeric controls, slides: int or double
    ATTR_MAX_VALUE,
    ATTR_PRECISION,         // floating-point numeric controls: digits after the point
    ATTR_FILL_COLOR,        // slides: 0xRRGGBB
    ATTR_FIRST_VISIBLE_LINE,// text boxes: index of the top line in view
    ATTR_VISIBLE_LINES,     // text boxes: lines the box shows at least, at its font
    ATTR_ENABLED,           // timers: int 0/1
    ATTR_INTERVAL,          // timers: double, seconds
    // menu items
    ATTR_ITEM_NAME,         // string, in the resource's form ("__File")
    ATTR_CHECKED,           // int 0/1, items the form makes checkable
    // controls with a label (or a button's own text)
    ATTR_LABEL_BOLD,        // int 0/1
    // buttons: a key that operates the button while it is on screen ("F4"; "" none)
    ATTR_SHORTCUT_KEY,      // string
};

enum UiCtrlMode { VAL_NORMAL = 0, VAL_INDICATOR = 1, VAL_HOT = 2 };

enum UiDataType {
    VAL_CHAR,
    VAL_UNSIGNED_CHAR,
    VAL_SHORT_INTEGER,
    VAL_UNSIGNED_SHORT_INTEGER,
    VAL_INTEGER,
    VAL_UNSIGNED_INTEGER,
    VAL_FLOAT,
    VAL_DOUBLE,
    VAL_STRING,
};

constexpr int MakeColor(int red, int green, int blue) { return red << 16 | green << 8 | blue; }
constexpr int VAL_RED = 0xFF0000;
constexpr int VAL_GREEN = 0x00FF00;

int SetPanelAttribute(int panel, UiAttribute attribute, const std::string &value);
int GetPanelAttribute(int panel, UiAttribute attribute, std::string &value);
int GetPanelAttribute(int panel, UiAttribute attribute, int *value);

// ---------------------------------------------------------------------------
// Controls

// Values: numeric controls, slides, rings (the item's value), switches, LEDs and tab
// controls (the active page) take numbers; strings, text messages and text boxes take
// text. Setting a text box's value appends the text to it. Setting a value never
// calls the control's callback.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const std::string &value);
int GetCtrlVal(int panel, int control, int *value);
// Numeric controls and check boxes: a value the control cannot hold (outside its
// range, beyond its type, NaN, an infinity; a check box: neither 0 nor 1) is shown as
// it is, marked as out of range (red, the range in the tooltip), and kept until the
// user changes it or a value is set (the range then applies again), so that what a
// record holds is not changed unseen. GetCtrlVal gives the kept value.
int SetCtrlValKeepingOutOfRange(int panel, int control, double value);
// Strings: the text is shown marked, with toolTip, until the user edits it or a
// value is set.
int SetCtrlValKeepingOutOfRange(int panel, int control, const std::string &value, const std::string &toolTip);
bool CtrlHoldsValueOutOfRange(int panel, int control);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, std::string &value);

int SetCtrlAttribute(int panel, int control, UiAttribute attribute, int value);
int SetCtrlAttribute(int panel, int control, UiAttribute attribute, double value);
int SetCtrlAttribute(int panel, int control, UiAttribute attribute, const std::string &value);
int GetCtrlAttribute(int panel, int control, UiAttribute attribute, int *value);
int GetCtrlAttribute(int panel, int control, UiAttribute attribute, double *value);
int GetCtrlAttribute(int panel, int control, UiAttribute attribute, std::string &value);

// List controls (rings, list boxes): items have a label and an int value.
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const std::string &label, int value);
// Deletes count items from index on (-1: all items from index to the end).
int DeleteListItem(int panel, int control, int index, int count);
int GetNumListItems(int panel, int control, int *count);
int GetLabelFromIndex(int panel, int control, int index, std::string &label);
int GetValueFromIndex(int panel, int control, int index, int *value);
int SetCtrlIndex(int panel, int control, int index);
int GetCtrlIndex(int panel, int control, int *index);

// Text boxes: lines counted from 0; index -1 appends.
int ResetTextBox(int panel, int control, const std::string &text);
int InsertTextBoxLine(int panel, int control, int index, const std::string &text);
int GetNumTextBoxLines(int panel, int control, int *count);
int GetTextBoxLine(int panel, int control, int index, std::string &text);

// ---------------------------------------------------------------------------
// Menu bars

int SetMenuBarAttribute(int menuBar, int menuItem, UiAttribute attribute, int value);
int GetMenuBarAttribute(int menuBar, int menuItem, UiAttribute attribute, int *value);
int GetMenuBarAttribute(int menuBar, int menuItem, UiAttribute attribute, std::string &value);

// ---------------------------------------------------------------------------
// Tables: cells addressed by column (x) and row (y), both from 1. The form gives
// each column its kind and the cell that new rows start with, as the table's
// dynamic properties "columnKinds" ("text;float") and "columnDefaults"
// ("00:00:00;0"); "maxEntryLength" limits what can be typed into a text cell.

struct Point {
    int x = 0;
    int y = 0;
};
constexpr Point MakePoint(int x, int y) { return {x, y}; }

// Inserts count rows before row index (-1: at the end), with the default cells.
int InsertTableRows(int panel, int control, int index, int count);
// Deletes count rows from row index on (-1: all rows from index to the end).
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int *rows);
int SetTableCellVal(int panel, int control, Point cell, double value);
int SetTableCellVal(int panel, int control, Point cell, const std::string &value);
int GetTableCellVal(int panel, int control, Point cell, double *value);
int GetTableCellVal(int panel, int control, Point cell, std::string &value);
// Shows a cell in red with toolTip: its value is one the cell cannot hold, kept
// until the cell is edited or set.
int MarkTableCellOutOfRange(int panel, int control, Point cell, const std::string &toolTip);
bool TableCellMarkedOutOfRange(int panel, int control, Point cell);
// Shows the row numbers in red and toolTip on the table: the table stands for more
// rows than it can show, until the program unmarks it.
int MarkTableOutOfRange(int panel, int control, const std::string &toolTip);
int UnmarkTableOutOfRange(int panel, int control);
bool TableMarkedOutOfRange(int panel, int control);
// The cell that has the focus, or that had it last.
int GetActiveTableCell(int panel, int control, Point *cell);
int SetActiveTableCell(int panel, int control, Point cell);
