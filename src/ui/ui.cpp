/*
 * Connects integer handles to Qt objects and turns Qt's signals and events into calls of installed
 * callbacks. InitUserInterface comes first; panels and controls are then registered in the one
 * shared UiState, and callbacks are installed on the existing entries. While RunUserInterface runs
 * the event loop, signal handlers and event filters carry handles, not entry pointers, and the
 * dispatch functions look up the entry at that moment. An entry changed or removed in the meantime
 * is therefore handled correctly. The remaining functions look up a handle and act on its widget
 * or action.
 */
#include "ui/ui.h"

#include "ui/display.h"
#include "ui/widget_registry.h"
#include "ui/popup_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QShortcutEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace ui_detail {

UiState &state()
{
    // Built on first use, so it is ready whenever the first caller needs it.
    static UiState ui;
    return ui;
}

PanelEntry *panelEntry(int panel)
{
    auto it = state().panels.find(panel);
    // An entry whose widget is null counts as missing, so callers may use form without a check.
    // The pointer leads into the registry and must not be kept across code that changes it.
    return it == state().panels.end() || !it->second.form ? nullptr : &it->second;
}

ControlEntry *controlEntry(int panel, int control)
{
    // The key is the pair, so control numbers need to be unique only within their panel.
    auto it = state().controls.find({panel, control});
    return it == state().controls.end() || !it->second.object ? nullptr : &it->second;
}

namespace {
// An access key clicks its button at once, whether the key is the button's own or
// its label's: Qt's own animated click lands a moment later, when the view may
// already be gone. An ambiguous key only moves the focus.
class ImmediateAccessKey : public QObject {
public:
    ImmediateAccessKey(QAbstractButton *button, QObject *holder) : QObject(holder), button_(button) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The button is checked because the filter can sit on a label, which may outlive it.
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent *>(event)->isAmbiguous() || !button_)
            return false;
        // Runs the commit callback before it returns, and that may destroy the view; no member is
        // touched afterwards. Returning true keeps the event from Qt's own handling, which would
        // click a second time.
        button_->click();
        return true;
    }

private:
    QPointer<QAbstractButton> button_;
};

// The close box of a panel window asks the panel's callback; the window itself
// never closes on its own.
class CloseBox : public QObject {
public:
    CloseBox(int panel, QObject *parent) : QObject(parent), panel_(panel) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        // An ignored close event leaves the window open, and returning true keeps the widget's own
        // close handling from running. The callback's result is not used: to close the panel, the
        // callback has to hide or remove it itself.
        event->ignore();
        dispatchPanel(panel_, EVENT_CLOSE);
        return true;
    }

private:
    int panel_;
};
}

int addPanel(QWidget *form, QWidget *window, int parent, bool owned)
{
    // Handles count upwards, so one is not given out twice until ResetUserInterface starts afresh.
    // A parent of 0 marks a panel without a parent.
    const int handle = state().nextPanel++;
    state().panels[handle] = PanelEntry{form, window, parent, owned};
    // The form gets a filter even when it is no window yet, since InstallPopup can turn it into
    // one. The widget owns its filter, and both go together.
    form->installEventFilter(new CloseBox(handle, form));
    if (window && window != form)
        window->installEventFilter(new CloseBox(handle, window));
    return handle;
}

void watchControl(int panel, int control, QObject *object)
{
    // The lambdas hold just the handles, so a callback installed later is found as well. Each
    // connection is bound to its object and ends with it. An object of none of the kinds below,
    // such as a plain label, sends nothing.
    auto commit = [panel, control] { dispatchCtrl(panel, control, EVENT_COMMIT); };
    if (auto *timer = qobject_cast<QTimer *>(object)) {
        QObject::connect(timer, &QTimer::timeout, timer, [panel, control] {
            // A tick during suspension is dropped, not made up for later.
            if (!TimerCallbacksSuspended())
                dispatchCtrl(panel, control, EVENT_TIMER_TICK);
        });
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        QObject::connect(button, &QAbstractButton::clicked, button, commit);
        button->installEventFilter(new ImmediateAccessKey(button, button));
        // The toggled signal also comes when code changes the state, which clicked does not, so
        // the text follows both.
        QObject::connect(button, &QAbstractButton::toggled, button, [button] { syncToggleText(button); });
    } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
        // Comes only when the user picks an entry, not when code sets the index.
        QObject::connect(combo, &QComboBox::activated, combo, commit);
    } else if (auto *spin = qobject_cast<QSpinBox *>(object)) {
        // Typed numbers count once they are entered, as arrow steps do at once.
        spin->setKeyboardTracking(false);
        // Unlike activated above, valueChanged also comes when code sets a new value, unless the
        // signals are blocked; the same holds for itemChanged of a table.
        QObject::connect(spin, &QSpinBox::valueChanged, spin, commit);
    } else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(object)) {
        doubleSpin->setKeyboardTracking(false);
        QObject::connect(doubleSpin, &QDoubleSpinBox::valueChanged, doubleSpin, commit);
    } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        // Leaving the field without Return does not commit.
        QObject::connect(edit, &QLineEdit::returnPressed, edit, commit);
    } else if (auto *table = qobject_cast<QTableWidget *>(object)) {
        QObject::connect(table, &QTableWidget::itemChanged, table, commit);
    }
}

void clickAtOnceOnAccessKey(QLabel *label, QAbstractButton *buddy)
{
    // Qt sends the access key of a label's text to the label, not to its buddy, so the filter has
    // to sit there.
    label->installEventFilter(new ImmediateAccessKey(buddy, label));
}

void watchMenuItem(int menuBar, int menuItem, QAction *action)
{
    QObject::connect(action, &QAction::triggered, action, [menuBar, menuItem] {
        // Looked up at the moment of the click, as the bar or the callback may have changed since
        // the action was connected.
        auto bar = state().menuBars.find(menuBar);
        if (bar == state().menuBars.end())
            return;
        auto item = bar->second.items.find(menuItem);
        if (item == bar->second.items.end() || !item->second.callback)
            return;
        // Copied because the callback may change the menu registry while it runs.
        const MenuItemEntry entry = item->second;
        entry.callback(menuBar, menuItem, entry.callbackData, bar->second.panel);
    });
}

int dispatchCtrl(int panel, int control, int event)
{
    const ControlEntry *entry = controlEntry(panel, control);
    // A result of 0 can mean a missing control, no callback or a callback that returned 0.
    // CallCtrlCallback checks the control first to tell the first case apart.
    if (!entry || !entry->callback)
        return 0;
    // The callback may change the registry, so it runs on a copy.
    const ControlEntry call = *entry;
    return call.callback(panel, control, event, call.callbackData, 0, 0);
}

int dispatchPanel(int panel, int event)
{
    const PanelEntry *entry = panelEntry(panel);
    if (!entry || !entry->callback)
        return 0;
    const PanelEntry call = *entry;
    return call.callback(panel, event, call.callbackData, 0, 0);
}

}

using namespace ui_detail;

// ---------------------------------------------------------------------------
// Run time and event loop

bool DisplayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // A platform named by the user decides which display variable counts: xcb with just
    // WAYLAND_DISPLAY set gives false. A platform such as offscreen needs neither and gives true.
    // This tells whether a display is named, not whether it can be reached.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty())
        return x11 || wayland;
    if (platform.startsWith("xcb"))
        return x11;
    if (platform.startsWith("wayland"))
        return wayland;
#endif
    return true;
}

int InitUserInterface(int &argc, char **argv)
{
    if (!QCoreApplication::instance()) {
        // A display that is named but cannot be reached ends the program inside the
        // application's construction; say what is missing instead of aborting.
        static const std::string program =
            argc > 0 && argv[0] ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString() : "";
        // The handler is a lambda without captures, as Qt takes a plain function pointer, so the
        // program name and the previous handler have to be static.
        static QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (type != QtFatalMsg) {
                    if (previous)
                        previous(type, context, message);
                    else
                        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
                    return;
                }
                // Qt aborts the program once a handler returns from a fatal message. Leaving here
                // gives exit code 1 instead, without running destructors on a half-built
                // application.
                std::fprintf(stderr, "%s\n%s: %s\n", qPrintable(message), program.c_str(), kNoDisplayText);
                std::_Exit(1);
            });
        // The application keeps a reference to the count for its whole life.
        static int count = argc;
        static QApplication *application = new QApplication(count, argv);
        Q_UNUSED(application);
        // The special handler is in force only during construction; later fatal messages have
        // other causes and must not be reported as a missing display.
        qInstallMessageHandler(previous);
        // Qt takes the options it knows out of the arguments, so the caller gets the reduced
        // count.
        argc = count;
    }
    // An application made earlier is reused, but one without widget support cannot serve and gives
    // -1.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return -1;
    // Only QuitUserInterface ends the loop, never the last window closing.
    app->setQuitOnLastWindowClosed(false);
    // Qt stacks override cursors, so each switch to on needs its own switch to off.
    SetWaitCursorHandler([](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    InstallPopupDialogs();
    return 0;
}

int RunUserInterface()
{
    // A quit asked for during start-up must keep the loop from starting, as exec() does not heed a
    // quit that came before it.
    if (!QuitRequested())
        QCoreApplication::exec();
    // Lets a later call run the loop again.
    ClearQuitRequest();
    return QuitCode();
}

void ResetUserInterface()
{
    UiState &ui = state();
    std::vector<QPointer<QWidget>> windows;
    for (auto &[handle, panel] : ui.panels)
        if (panel.owned && panel.parent == 0)
            windows.push_back(panel.window ? panel.window : panel.form);
    ResetRuntime();
    // The registry is emptied before the windows are deleted, so an event sent during their
    // destruction finds no entry and calls no callback. The guarded pointers turn null if deleting
    // one window takes another with it.
    ui = UiState{};
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

// ---------------------------------------------------------------------------
// Registry

int RegisterPanel(QWidget *panel) { return addPanel(panel, panel->isWindow() ? panel : nullptr, 0, false); }

void RegisterControl(int panel, int control, QObject *object)
{
    // Registering the same pair again replaces the entry and loses its callback, so callbacks are
    // installed afterwards.
    state().controls[{panel, control}] = ControlEntry{object, nullptr};
    watchControl(panel, control, object);
}

QWidget *PanelWidget(int panel)
{
    const PanelEntry *entry = panelEntry(panel);
    return entry ? entry->form.data() : nullptr;
}

QObject *ControlObject(int panel, int control)
{
    const ControlEntry *entry = controlEntry(panel, control);
    return entry ? entry->object.data() : nullptr;
}

// Null also for a control that is no widget, such as a timer.
QWidget *ControlWidget(int panel, int control) { return qobject_cast<QWidget *>(ControlObject(panel, control)); }

QAction *MenuItemAction(int menuBar, int menuItem)
{
    auto bar = state().menuBars.find(menuBar);
    if (bar == state().menuBars.end())
        return nullptr;
    auto item = bar->second.items.find(menuItem);
    return item == bar->second.items.end() ? nullptr : item->second.action.data();
}

// ---------------------------------------------------------------------------
// Callbacks

int InstallPanelCallback(int panel, PanelCallbackPtr callback, void *callbackData)
{
    PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    // A null callback switches the calls off again.
    entry->callback = callback;
    entry->callbackData = callbackData;
    return kUiNoError;
}

int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void *callbackData)
{
    ControlEntry *entry = controlEntry(panel, control);
    if (!entry)
        return kUiNoSuchControl;
    entry->callback = callback;
    entry->callbackData = callbackData;
    return kUiNoError;
}

int InstallMenuCallback(int menuBar, int menuItem, MenuCallbackPtr callback, void *callbackData)
{
    auto bar = state().menuBars.find(menuBar);
    if (bar == state().menuBars.end())
        return kUiNoSuchControl;
    auto item = bar->second.items.find(menuItem);
    if (item == bar->second.items.end())
        return kUiNoSuchControl;
    item->second.callback = callback;
    item->second.callbackData = callbackData;
    return kUiNoError;
}

int CallPanelCallback(int panel, int event, int, int, int *result)
{
    // Checked here because the 0 that dispatchPanel returns for a missing panel looks like a
    // callback's result.
    if (!panelEntry(panel))
        return kUiNoSuchControl;
    const int value = dispatchPanel(panel, event);
    if (result)
        *result = value;
    return kUiNoError;
}

int CallCtrlCallback(int panel, int control, int event, int, int, int *result)
{
    if (!controlEntry(panel, control))
        return kUiNoSuchControl;
    const int value = dispatchCtrl(panel, control, event);
    if (result)
        *result = value;
    return kUiNoError;
}

int FireTimerTick(int panel, int control)
{
    auto *timer = qobject_cast<QTimer *>(ControlObject(panel, control));
    if (!timer)
        return ControlObject(panel, control) ? kUiWrongKind : kUiNoSuchControl;
    // Returns 0 when the timer is stopped or suspended, and 1 when the tick was passed on, even if
    // no callback is installed. The timer's own interval is not restarted.
    if (!timer->isActive() || TimerCallbacksSuspended())
        return 0;
    dispatchCtrl(panel, control, EVENT_TIMER_TICK);
    return 1;
}

// ---------------------------------------------------------------------------
// Panels

namespace {
QWidget *shownWidget(const PanelEntry &entry) { return entry.window ? entry.window.data() : entry.form.data(); }

// A child panel in its parent's client area: only the panel on top may act.
void coverParentArea(const PanelEntry &entry)
{
    const PanelEntry *parent = entry.parent ? panelEntry(entry.parent) : nullptr;
    // Does nothing unless the form sits directly in its parent's area, so windows and pop-ups are
    // left out.
    QWidget *area = parent ? childPanelArea(parent->form) : nullptr;
    if (area && entry.form->parentWidget() == area)
        coverChildPanelArea(area);
}
}

int DisplayPanel(int panel)
{
    PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    QWidget *widget = shownWidget(*entry);
    widget->show();
    // A child panel comes in front of its siblings; a window comes up in front anyway.
    if (!widget->isWindow())
        widget->raise();
    coverParentArea(*entry);
    return kUiNoError;
}

int HidePanel(int panel)
{
    PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    shownWidget(*entry)->hide();
    // After hiding, another child may be on top, so the cover is worked out again.
    coverParentArea(*entry);
    return kUiNoError;
}

int InstallPopup(int panel)
{
    PanelEntry *entry = panelEntry(panel);
    // Only a panel without a separate window can become a pop-up.
    if (!entry || entry->window)
        return entry ? kUiWrongKind : kUiNoSuchControl;
    QWidget *form = entry->form;
    if (!form->isWindow()) {
        // The owner must be read before setParent, after which the form is its own window. Centred
        // on it: an owner of 800 by 600 at (100, 100) has its centre at (499, 399), a form of 300
        // by 200 at (149, 99), so the form goes to (350, 300). A second call skips this and leaves
        // the form where it was last.
        QWidget *owner = form->window();
        form->setParent(owner, Qt::Dialog);
        form->move(owner->geometry().center() - form->rect().center());
    }
    // Must be set before show(), as a change has no effect on a visible window. setParent hides
    // the form, so show() is needed in any case.
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    return kUiNoError;
}

int RemovePopup(int panel)
{
    PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    // The form stays a registered dialog, so InstallPopup can show it again.
    entry->form->hide();
    return kUiNoError;
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pagePanel)
{
    auto it = state().tabPages.find({panel, tabControl, pageIndex});
    if (it == state().tabPages.end())
        return kUiNoSuchControl;
    *pagePanel = it->second;
    return kUiNoError;
}

int SetPanelAttribute(int panel, UiAttribute attribute, const std::string &value)
{
    PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    if (attribute != ATTR_TITLE)
        return kUiWrongKind;
    const QString title = QString::fromStdString(value);
    entry->form->setWindowTitle(title);
    // Both get the title, as either may be the one with the title bar; GetPanelAttribute reads it
    // back from the form.
    if (entry->window)
        entry->window->setWindowTitle(title);
    return kUiNoError;
}

int GetPanelAttribute(int panel, UiAttribute attribute, std::string &value)
{
    const PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    if (attribute != ATTR_TITLE)
        return kUiWrongKind;
    value = entry->form->windowTitle().toStdString();
    return kUiNoError;
}

int GetPanelAttribute(int panel, UiAttribute attribute, int *value)
{
    const PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    // Asks isHidden() below instead of isVisible(), so a panel that is shown inside a parent not
    // yet on the screen counts as visible.
    if (attribute != ATTR_VISIBLE)
        return kUiWrongKind;
    *value = !shownWidget(*entry)->isHidden();
    return kUiNoError;
}

// ---------------------------------------------------------------------------
// Menu bars

namespace {
QAction *menuAction(int menuBar, int menuItem, int *error)
{
    QAction *action = MenuItemAction(menuBar, menuItem);
    *error = action ? kUiNoError : kUiNoSuchControl;
    return action;
}
}

int SetMenuBarAttribute(int menuBar, int menuItem, UiAttribute attribute, int value)
{
    int error = 0;
    QAction *action = menuAction(menuBar, menuItem, &error);
    if (!action)
        return error;
    // ATTR_CHECKED on an item that cannot be checked ends in kUiWrongKind. setChecked does not
    // send triggered, so setting the mark here does not call the menu callback.
    if (attribute == ATTR_CHECKED && action->isCheckable())
        action->setChecked(value != 0);
    else if (attribute == ATTR_DIMMED)
        action->setEnabled(value == 0);
    else
        return kUiWrongKind;
    return kUiNoError;
}

int GetMenuBarAttribute(int menuBar, int menuItem, UiAttribute attribute, int *value)
{
    int error = 0;
    QAction *action = menuAction(menuBar, menuItem, &error);
    if (!action)
        return error;
    if (attribute == ATTR_CHECKED && action->isCheckable())
        *value = action->isChecked();
    else if (attribute == ATTR_DIMMED)
        *value = !action->isEnabled();
    else
        return kUiWrongKind;
    return kUiNoError;
}

int GetMenuBarAttribute(int menuBar, int menuItem, UiAttribute attribute, std::string &value)
{
    int error = 0;
    QAction *action = menuAction(menuBar, menuItem, &error);
    if (!action)
        return error;
    if (attribute != ATTR_ITEM_NAME)
        return kUiWrongKind;
    value = fromQtLabel(action->text());
    return kUiNoError;
}
