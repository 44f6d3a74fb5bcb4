#pragma once

// State shared by the parts of the user-interface library. Not for use outside
// src/platform/ui*.cpp.

#include "ui/ui.h"

#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

class QAbstractButton;
class QTableWidget;

namespace ui_detail {

struct ControlEntry {
    QPointer<QObject> object;
    QPointer<QLabel> label;   // the buddy label, when the control has one
    CtrlCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
};

struct PanelEntry {
    QPointer<QWidget> form;
    QPointer<QWidget> window;  // top-level panels: the window around the form
    int parent = 0;
    bool owned = false;        // loaded here, so discarded here
    PanelCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
};

struct MenuItemEntry {
    QPointer<QAction> action;
    MenuCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
};

struct MenuBarEntry {
    QPointer<QMenuBar> bar;
    int panel = 0;
    std::map<int, MenuItemEntry> items;
};

struct UirFile {
    std::vector<UirPanelTable> panels;
    std::vector<UirMenuBarTable> menuBars;
};

struct UiState {
    int nextPanel = 1;
    int nextMenuBar = 1;
    std::map<int, PanelEntry> panels;
    std::map<std::pair<int, int>, ControlEntry> controls;
    std::map<int, MenuBarEntry> menuBars;
    std::map<std::tuple<int, int, int>, int> tabPages;  // (panel, tab control, page) -> panel
    std::map<std::string, UirFile> files;
};

UiState &state();

PanelEntry *panelEntry(int panel);
ControlEntry *controlEntry(int panel, int control);

// Adds a panel (form, and its window for top-level panels) and returns its handle.
int addPanel(QWidget *form, QWidget *window, int parent, bool owned);
// Connects the control's user actions to its callback.
void watchControl(int panel, int control, QObject *object);
// The label's access key clicks its buddy button at once, as a button's own key does.
void clickAtOnceOnAccessKey(QLabel *label, QAbstractButton *buddy);
void watchMenuItem(int menuBar, int menuItem, QAction *action);

int dispatchCtrl(int panel, int control, int event);

// Tables: the entry length of text cells, from the form.
void prepareTable(QTableWidget *table);
int dispatchPanel(int panel, int event);

// Brings a control to indicator, normal or hot mode.
void applyCtrlMode(QObject *control, int mode);
// The text of a toggle button follows its position when it has "onText"/"offText".
void syncToggleText(QObject *control);

// The widget of a parent form that its child panels cover when displayed: the one
// marked with the dynamic property "childPanelArea" and laid out by a grid.
QWidget *childPanelArea(QWidget *parentForm);
// Makes the window around the area large enough for the child panel, within the screen.
void fitWindowToChild(QWidget *area, QWidget *child);
// Lets only the top widget of the area act (focus, shortcuts, keys, clicks) and
// gives it the keyboard focus; the widgets it covers are disabled.
void coverChildPanelArea(QWidget *area);

// A key that operates the button ("F4"), besides its access key; empty: none.
void setShortcutKey(QAbstractButton *button, const QString &key);

// "__File" <-> "&File".
QString toQtLabel(const std::string &label);
std::string fromQtLabel(const QString &label);

}
