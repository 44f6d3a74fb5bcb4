/*
 * Holds the user interface's process-wide state: a pending quit, the busy cursor, the timer
 * suspension and the maps from handles to widgets. The list functions look a control up through
 * ControlWidget and then treat it as a combo box or a list widget, so a control must have been
 * registered before they can reach it. An unregistered, deleted or differently typed control gives
 * kNoSuchControl. Nothing is locked, and the widgets belong to Qt's GUI thread.
 */
#include "platform/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <map>
#include <utility>

namespace {
struct UiState {
    bool quitRequested = false;
    int quitCode = 0;
    bool waitCursor = false;
    bool timersSuspended = false;
    int nextPanel = 1;
    // A QPointer turns null when its widget is deleted, so an entry left behind does not dangle.
    std::map<int, QPointer<QWidget>> panels;
    std::map<std::pair<int, int>, QPointer<QWidget>> controls;
};
UiState ui;

// Null for a missing widget as well as for one of another type, so callers can try comboAt and
// then listAt.
QComboBox *comboAt(int panel, int control)
{
    return qobject_cast<QComboBox *>(ControlWidget(panel, control));
}
QListWidget *listAt(int panel, int control)
{
    return qobject_cast<QListWidget *>(ControlWidget(panel, control));
}
constexpr int kNoSuchControl = -1;
}

int RunUserInterface()
{
    // QCoreApplication::exit has no effect before exec runs, so an early quit is known only by
    // this flag.
    if (!ui.quitRequested)
        QCoreApplication::exec();
    // Cleared so that the next run enters the loop again.
    ui.quitRequested = false;
    return ui.quitCode;
}

void QuitUserInterface(int code)
{
    ui.quitRequested = true;
    ui.quitCode = code;
    QCoreApplication::exit(code);
}

bool QuitRequested() { return ui.quitRequested; }

void ResetUserInterface()
{
    ui.quitRequested = false;
    ui.quitCode = 0;
}

void SetWaitCursor(int on)
{
    // Qt stacks override cursors. Acting on a change only keeps one push for one pop; otherwise
    // two calls with 1 and one with 0 would leave the busy cursor showing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || bool(on) == ui.waitCursor)
        return;
    ui.waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

int RegisterPanel(QWidget *panel)
{
    const int handle = ui.nextPanel++;
    ui.panels[handle] = panel;
    return handle;
}

void RegisterControl(int panel, int control, QWidget *widget) { ui.controls[{panel, control}] = widget; }

QWidget *ControlWidget(int panel, int control)
{
    auto it = ui.controls.find({panel, control});
    return it == ui.controls.end() ? nullptr : it->second.data();
}

int ClearListCtrl(int panel, int control)
{
    if (auto *combo = comboAt(panel, control)) {
        combo->clear();
        return 0;
    }
    if (auto *list = listAt(panel, control)) {
        list->clear();
        return 0;
    }
    return kNoSuchControl;
}

int InsertListItem(int panel, int control, int index, const std::string &label, int value)
{
    const QString text = QString::fromStdString(label);
    if (auto *combo = comboAt(panel, control)) {
        // A negative index appends, since count() is the position after the last item. The value
        // goes into Qt::UserRole, where itemData looks by default.
        combo->insertItem(index < 0 ? combo->count() : index, text, value);
        return 0;
    }
    if (auto *list = listAt(panel, control)) {
        auto *item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, value);
        // The list takes ownership of item.
        list->insertItem(index < 0 ? list->count() : index, item);
        return 0;
    }
    return kNoSuchControl;
}

int GetNumListItems(int panel, int control, int *count)
{
    if (auto *combo = comboAt(panel, control))
        *count = combo->count();
    else if (auto *list = listAt(panel, control))
        *count = list->count();
    else
        return kNoSuchControl;
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, std::string &label)
{
    // With 3 items the valid indexes are 0 to 2. A combo box with a bad index falls through to
    // listAt, which is null for it, so label stays untouched and the error is returned.
    if (auto *combo = comboAt(panel, control); combo && index >= 0 && index < combo->count())
        label = combo->itemText(index).toStdString();
    else if (auto *list = listAt(panel, control); list && index >= 0 && index < list->count())
        label = list->item(index)->text().toStdString();
    else
        return kNoSuchControl;
    return 0;
}

int GetValueFromIndex(int panel, int control, int index, int *value)
{
    if (auto *combo = comboAt(panel, control); combo && index >= 0 && index < combo->count())
        *value = combo->itemData(index).toInt();
    else if (auto *list = listAt(panel, control); list && index >= 0 && index < list->count())
        *value = list->item(index)->data(Qt::UserRole).toInt();
    else
        return kNoSuchControl;
    return 0;
}

void SuspendTimerCallbacks() { ui.timersSuspended = true; }
void ResumeTimerCallbacks() { ui.timersSuspended = false; }
bool TimerCallbacksSuspended() { return ui.timersSuspended; }

void ResetMouseCursor() { SetWaitCursor(0); }
