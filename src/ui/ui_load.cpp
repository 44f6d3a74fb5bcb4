// Loading panels and menu bars from the forms built into the program.

#include "ui/ui.h"

#include "ui/display_precision_spin_box.h"
#include "ui/whole_number_spin_box.h"
#include "ui/widget_registry.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUiLoader>

#include "ui/strip_chart_widget.h"

#include <cmath>
#include <memory>
#include <optional>

using namespace ui_detail;

namespace {
// Table entry i gets constant i + 2, for controls and menu items alike: the first is 2, the second
// 3.
constexpr int kFirstConstant = 2;
constexpr char kSeparatorPrefix[] = "SEPARATOR";

// A nonzero resource id alone decides the match. With id 0 the name decides, among tables that
// have no id themselves; tab pages are found this way. The result points into the declared tables,
// so declaring the same file again invalidates it.
const UirPanelTable *findPanelTable(const std::string &file, const std::string &name, int resourceId)
{
    auto it = state().files.find(file);
    if (it == state().files.end())
        return nullptr;
    for (const UirPanelTable &table : it->second.panels)
        if (resourceId ? table.resourceId == resourceId : table.resourceId == 0 && table.name == name)
            return &table;
    return nullptr;
}

const UirMenuBarTable *findMenuBarTable(const std::string &file, int resourceId)
{
    auto it = state().files.find(file);
    if (it == state().files.end())
        return nullptr;
    for (const UirMenuBarTable &table : it->second.menuBars)
        if (table.resourceId == resourceId)
            return &table;
    return nullptr;
}

// Floating-point numeric controls keep more decimals than they show; numeric
// controls of both kinds can show a value they cannot hold.
class FormLoader : public QUiLoader {
public:
    // The loader calls this for the widgets of a form. The branches for special classes set the
    // object name themselves, because the base class is not called for them and controlName falls
    // back on that name.
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (className == QLatin1String("StripChart")) {
            auto *chart = new StripChart(parent);
            chart->setObjectName(name);
            return chart;
        }
        if (className == QLatin1String("QSpinBox")) {
            auto *spin = new WholeNumberSpinBox(parent);
            spin->setObjectName(name);
            return spin;
        }
        if (className != QLatin1String("QDoubleSpinBox"))
            return QUiLoader::createWidget(className, parent, name);
        auto *spin = new DisplayPrecisionSpinBox(parent);
        spin->setObjectName(name);
        return spin;
    }
};

// File "a", kind "panel" and id 3 give ":/a/panel/3.ui". Null means the form is absent or cannot
// be read. The widget has no parent, so the caller owns it.
QWidget *loadForm(const std::string &file, const char *kind, int resourceId)
{
    QFile form(QStringLiteral(":/%1/%2/%3.ui").arg(QString::fromStdString(file), QLatin1String(kind)).arg(resourceId));
    if (!form.open(QIODevice::ReadOnly))
        return nullptr;
    FormLoader loader;
    return loader.load(&form);
}

// ---- what a form holds, before anything is registered

struct FoundPanel {
    QWidget *root = nullptr;
    std::vector<QObject *> controls;  // controls[i] has constant i + 2
    // The first number is the tab control's constant, the second counts pages from 0. A page can
    // hold tab controls too, hence the nesting.
    std::map<std::pair<int, int>, FoundPanel> pages;  // (tab control, page index)
};

QString controlName(const QObject *object)
{
    const QVariant name = object->property("ctrlName");
    return name.isValid() ? name.toString() : object->objectName();
}

// Looks for the control among root's descendants, leaving out the pages of tab
// controls, which are panels of their own. More than one match is an error.
void collectByName(QObject *root, const QString &name, std::vector<QObject *> &found)
{
    for (QObject *child : root->children()) {
        if (!child->isWidgetType() && !qobject_cast<QTimer *>(child))
            continue;
        if (controlName(child) == name)
            found.push_back(child);
        if (!qobject_cast<QTabWidget *>(child))
            collectByName(child, name, found);
    }
}

std::optional<UiDataType> dataTypeNamed(const QString &name)
{
    static const std::map<QString, UiDataType> types{
        {QStringLiteral("char"), VAL_CHAR},
        {QStringLiteral("unsigned char"), VAL_UNSIGNED_CHAR},
        {QStringLiteral("short"), VAL_SHORT_INTEGER},
        {QStringLiteral("unsigned short"), VAL_UNSIGNED_SHORT_INTEGER},
        {QStringLiteral("int"), VAL_INTEGER},
        {QStringLiteral("unsigned int"), VAL_UNSIGNED_INTEGER},
        {QStringLiteral("float"), VAL_FLOAT},
        {QStringLiteral("double"), VAL_DOUBLE},
    };
    auto it = types.find(name);
    if (it == types.end())
        return std::nullopt;
    return it->second;
}

// Stand-ins of timer controls become timers; the stand-in leaves the form.
void replaceTimerStandIns(QWidget *root)
{
    for (QWidget *standIn : root->findChildren<QWidget *>()) {
        const QVariant seconds = standIn->property("timer");
        if (!seconds.isValid())
            continue;
        auto *timer = new QTimer(standIn->parentWidget());
        timer->setObjectName(standIn->objectName());
        timer->setTimerType(Qt::PreciseTimer);
        // Seconds become milliseconds: 0.25 gives 250. Rounding keeps a product just below a whole
        // number from losing a millisecond.
        timer->setInterval(int(std::lround(seconds.toDouble() * 1000)));
        if (const QVariant name = standIn->property("ctrlName"); name.isValid())
            timer->setProperty("ctrlName", name);
        if (auto *label = qobject_cast<QLabel *>(standIn))
            timer->setProperty("label", label->text());
        // Only noted here: registerPanel starts the timer once the panel is registered. Without
        // the property the timer stays stopped.
        timer->setProperty("trmStartEnabled", standIn->property("timerEnabled").toBool());
        delete standIn;
    }
}

// Kinds of control that need more than the form gives: the data type of numeric
// controls, the values of ring items, the starting control mode.
bool prepareControl(QObject *control)
{
    if (qobject_cast<QSpinBox *>(control) || qobject_cast<QDoubleSpinBox *>(control)) {
        const QVariant typeName = control->property("dataType");
        const std::optional<UiDataType> type =
            typeName.isValid() ? dataTypeNamed(typeName.toString())
                               : (qobject_cast<QSpinBox *>(control) ? VAL_INTEGER : VAL_DOUBLE);
        if (!type)
            return false;
        control->setProperty("trmDataType", int(*type));
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // Values "10;20;30" need exactly three items, or the panel fails to load. Empty parts are
        // dropped, so a closing semicolon does no harm. Without a list the items get their
        // positions 0, 1, 2 as values.
        const QStringList values =
            control->property("itemValues").toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (!values.isEmpty() && values.size() != combo->count())
            return false;
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemData(i, values.isEmpty() ? i : values[i].trimmed().toInt());
    }
    auto *spin = qobject_cast<QAbstractSpinBox *>(control);
    auto *edit = qobject_cast<QLineEdit *>(control);
    auto *box = qobject_cast<QPlainTextEdit *>(control);
    const bool indicator = (spin && spin->isReadOnly()) || (edit && edit->isReadOnly()) ||
                           (box && box->isReadOnly()) || qobject_cast<QRadioButton *>(control);
    if (indicator)
        applyCtrlMode(control, VAL_INDICATOR);
    if (box)
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (auto *table = qobject_cast<QTableWidget *>(control))
        prepareTable(table);
    if (auto *button = qobject_cast<QAbstractButton *>(control); button && button->property("shortcutKey").isValid())
        setShortcutKey(button, button->property("shortcutKey").toString());
    if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(control))
        precise->keepFullPrecision();
    return true;
}

// Collects the controls in table order and goes down into the pages of tab controls. Nothing is
// registered yet, so on false the caller can simply drop the form.
bool findPanel(const std::string &file, QWidget *root, const UirPanelTable *table, FoundPanel &found)
{
    found.root = root;
    // A tab page without a table is still a panel, just one without controls to address.
    if (!table)
        return true;
    for (const std::string &name : table->controls) {
        std::vector<QObject *> matches;
        collectByName(root, QString::fromStdString(name), matches);
        if (matches.size() != 1 || !prepareControl(matches.front())) {
            qWarning("%s: panel %s: control %s %s", file.c_str(), table->name.c_str(), name.c_str(),
                     matches.empty() ? "missing" : matches.size() > 1 ? "named twice" : "not as declared");
            return false;
        }
        found.controls.push_back(matches.front());
        auto *tabs = qobject_cast<QTabWidget *>(matches.front());
        // The control was just added, so the first one gives 1 - 1 + 2 = 2.
        const int constant = int(found.controls.size()) - 1 + kFirstConstant;
        for (int page = 0; tabs && page < tabs->count(); ++page) {
            QWidget *pageWidget = tabs->widget(page);
            // The page's object name picks its table, which must have resource id 0.
            const UirPanelTable *pageTable = findPanelTable(file, pageWidget->objectName().toStdString(), 0);
            if (!findPanel(file, pageWidget, pageTable, found.pages[{constant, page}]))
                return false;
        }
    }
    return true;
}

// ---- registering what was found

void labelBuddies(QWidget *root, int panel)
{
    // This finds labels on nested tab pages too, but the panel test below skips their buddies; the
    // page's own call handles them.
    for (QLabel *label : root->findChildren<QLabel *>()) {
        QWidget *buddy = label->buddy();
        if (!buddy)
            continue;
        for (auto &[key, entry] : state().controls) {
            if (key.first != panel || entry.object != buddy)
                continue;
            entry.label = label;
            if (auto *button = qobject_cast<QAbstractButton *>(buddy))
                clickAtOnceOnAccessKey(label, button);
        }
    }
}

// The order matters: the panel comes before its controls, the controls before the labels that look
// for them, and the pages get this handle as their parent.
int registerPanel(const FoundPanel &found, QWidget *window, int parent)
{
    const int handle = addPanel(found.root, window, parent, window != nullptr || parent != 0);
    for (size_t i = 0; i < found.controls.size(); ++i)
        RegisterControl(handle, int(i) + kFirstConstant, found.controls[i]);
    labelBuddies(found.root, handle);
    // A tab page lives inside the tab control, so it gets no window. The key is panel, tab control
    // constant and page index.
    for (const auto &[where, page] : found.pages)
        state().tabPages[{handle, where.first, where.second}] = registerPanel(page, nullptr, handle);
    // Timers start last, when controls and pages can be reached by their handles. A page's timers
    // were started by its own call.
    for (QObject *control : found.controls)
        if (auto *timer = qobject_cast<QTimer *>(control); timer && timer->property("trmStartEnabled").toBool())
            timer->start();
    return handle;
}

// The panel's form goes into a window of its own (top level) or into the parent's
// client area, hidden until displayed. A form with a layout takes the size its
// layout asks for; one without keeps the size it was drawn with.
QWidget *place(QWidget *form, QWidget *parentForm)
{
    // Without a layout Qt has no size to ask the form for, so its drawn size becomes the minimum.
    if (!form->layout())
        form->setMinimumSize(form->size());
    if (!parentForm) {
        auto *window = new QMainWindow;
        window->setWindowTitle(form->windowTitle());
        window->setCentralWidget(form);
        window->adjustSize();
        return window;
    }
    form->setAutoFillBackground(true);
    if (QWidget *area = childPanelArea(parentForm)) {
        // Every child panel shares the one cell of the area: the one shown last lies on top.
        static_cast<QGridLayout *>(area->layout())->addWidget(form, 0, 0);
        fitWindowToChild(area, form);
    } else {
        form->setParent(parentForm);
        form->move(0, 0);
    }
    form->hide();
    return nullptr;
}

// ---- menu bars

// The actions of the bar in the order of its table: each menu, then its items.
void menuOrder(const QList<QAction *> &actions, std::vector<QAction *> &order)
{
    // A File menu with Open and Quit, followed by Help, gives File, Open, Quit, Help. Submenus are
    // walked the same way.
    for (QAction *action : actions) {
        order.push_back(action);
        if (QMenu *menu = action->menu())
            menuOrder(menu->actions(), order);
    }
}

QString actionName(const QAction *action)
{
    return action->menu() ? action->menu()->objectName() : action->objectName();
}

// Counts and names must agree position by position, because the position alone decides an item's
// constant. One extra entry in the form would shift the ones after it.
bool matchesTable(const std::vector<QAction *> &order, const UirMenuBarTable &table)
{
    if (order.size() != table.items.size())
        return false;
    for (size_t i = 0; i < order.size(); ++i) {
        const QString expected = QString::fromStdString(table.items[i]);
        const bool separator = expected.startsWith(QLatin1String(kSeparatorPrefix));
        if (order[i]->isSeparator() ? !separator : actionName(order[i]) != expected)
            return false;
    }
    return true;
}

// Takes the menu bar out of the designer's main window, with the actions it shows.
QMenuBar *takeMenuBar(QMainWindow *form)
{
    QMenuBar *bar = form->menuBar();
    // Clearing it through the layout only detaches the bar; QMainWindow::setMenuBar would schedule
    // the old bar for deletion.
    form->layout()->setMenuBar(nullptr);
    bar->setParent(nullptr);
    // The form owns these actions and is destroyed when LoadMenuBar returns; moving them to the
    // bar keeps them alive with it.
    for (QAction *action : form->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
        action->setParent(bar);
    return bar;
}
}

// Must run before a panel or menu bar of this file is loaded, since both look up their table here.
// A second call for the same file replaces both lists.
void DeclareUirFile(const std::string &file, std::vector<UirPanelTable> panels,
                    std::vector<UirMenuBarTable> menuBars)
{
    state().files[file] = UirFile{std::move(panels), std::move(menuBars)};
}

// Checks the form against its table, places it and only then registers it. A failure before
// placing destroys the form and leaves the registry as it was. A parent of 0 makes a top-level
// window; an unknown nonzero parent is a failure.
int LoadPanel(int parentPanel, const std::string &file, int resourceId)
{
    const PanelEntry *parent = parentPanel ? panelEntry(parentPanel) : nullptr;
    const UirPanelTable *table = findPanelTable(file, {}, resourceId);
    if ((parentPanel && !parent) || !table)
        return kUiLoadFailed;
    std::unique_ptr<QWidget> form(loadForm(file, "panel", resourceId));
    if (!form)
        return kUiLoadFailed;
    replaceTimerStandIns(form.get());
    FoundPanel found;
    if (!findPanel(file, form.get(), table, found))
        return kUiLoadFailed;
    QWidget *window = place(form.get(), parent ? parent->form.data() : nullptr);
    // The form now has a Qt parent that owns it, so the smart pointer must let go or the form
    // would be destroyed on return.
    form.release();
    return registerPanel(found, window, parentPanel);
}

// Needs a panel whose window is a main window; child panels and tab pages loaded here have none.
// The bar is checked against its table before the window is touched, so a failure leaves the
// window as it was.
int LoadMenuBar(int panel, const std::string &file, int resourceId)
{
    const PanelEntry *owner = panelEntry(panel);
    const UirMenuBarTable *table = findMenuBarTable(file, resourceId);
    auto *window = owner ? qobject_cast<QMainWindow *>(owner->window) : nullptr;
    if (!window || !table)
        return kUiLoadFailed;
    std::unique_ptr<QWidget> loaded(loadForm(file, "menubar", resourceId));
    auto *form = qobject_cast<QMainWindow *>(loaded.get());
    // menuWidget is asked first because menuBar would create an empty bar where there is none.
    if (!form || !form->menuWidget())
        return kUiLoadFailed;
    std::vector<QAction *> order;
    menuOrder(form->menuBar()->actions(), order);
    if (!matchesTable(order, *table)) {
        qWarning("%s: menu bar %d does not match its table", file.c_str(), resourceId);
        return kUiLoadFailed;
    }
    QMenuBar *bar = takeMenuBar(form);
    window->setMenuBar(bar);
    const int handle = state().nextMenuBar++;
    MenuBarEntry &entry = state().menuBars[handle];
    entry.bar = bar;
    entry.panel = panel;
    for (size_t i = 0; i < order.size(); ++i) {
        const int item = int(i) + kFirstConstant;
        entry.items[item].action = order[i];
        watchMenuItem(handle, item, order[i]);
    }
    return handle;
}

// Deletes the widgets of an owned panel, with the child panels and tab pages inside them, then
// clears the entries that died with them. A panel that is not owned is only forgotten.
int DiscardPanel(int panel)
{
    PanelEntry *entry = panelEntry(panel);
    if (!entry)
        return kUiNoSuchControl;
    if (entry->owned)
        delete (entry->window ? entry->window.data() : entry->form.data());
    UiState &ui = state();
    // entry is invalid from here on. The handle is erased by itself because a form that is not
    // owned is still alive.
    ui.panels.erase(panel);
    // Drops panels whose forms were destroyed above. This must come before the controls and tab
    // pages, which test whether their panel still exists.
    std::erase_if(ui.panels, [](const auto &item) { return !item.second.form; });
    std::erase_if(ui.controls, [&](const auto &item) {
        return !item.second.object || !ui.panels.contains(item.first.first);
    });
    std::erase_if(ui.menuBars, [](const auto &item) { return !item.second.bar; });
    std::erase_if(ui.tabPages, [&](const auto &item) { return !ui.panels.contains(item.second); });
    return kUiNoError;
}
