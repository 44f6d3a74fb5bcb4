// The monkey: random keys, clicks, drags, wheel turns, menu choices and answers to every box,
// over every view of both profiles, against the simulated controller, which goes
// silent now and then (the controller gone) and comes back. Some boxes are real
// modal dialogs, answered by key presses while the program's timers run in their
// event loops. Seeded and reproducible as far as timing allows: a fixed list of
// seeds, then one random seed (printed); TRM_MONKEY_SEED repeats a run,
// TRM_MONKEY_SECONDS makes each seed's run longer (all setups together).
//
// It holds, after every action:
//   - the program neither crashes nor hangs (a watchdog ends a run that stops moving);
//   - no command leaves that the displayed view, the menu bar or an open pop-up could send;
//   - a writing or destructive command goes out only after its own visible button was pressed;
//   - the controls of a hidden panel keep their values.
// And at the end of each setup's run: every view of the setup was shown, at least one
// writing command left from its own visible button, some boxes were real dialogs,
// and the link was dropped and restored.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "device/connection.h"
#include "device/log_files.h"
#include "link/link.h"
#include "online_program.h"
#include "support/sim_faults.h"
#include "platform/popup.h"
#include "ui/runtime.h"
#include "support/app_harness.h"
#include "support/keyboard.h"
#include "support/netns.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr double kDefaultSeconds = 4;
// A run goes on past its time, up to this many times as long, until it has shown every view.
constexpr double kCoverageFactor = 8;
// One action may take long: a Connect to a silent port probes it for about 18 s,
// after which the run must still find its way back online and to every view.
constexpr double kLeastCoverageSeconds = 90;
constexpr int kHangSeconds = 60;
// Seeds that every run of the suite repeats; a random one follows. 3179213251 typed a
// folder name that does not exist into the recording folder dialog, whose own warning box
// then held the monkey's key timer.
constexpr quint32 kFixedSeeds[] = {20261215, 4242, 3179213251};

// Where a command may come from: a view on display or a pop-up that is open.
enum Where { kEditor, kMeas, kTest, kCal, kFactory, kLogFiles, kComSet, kUpdate };

struct ButtonRef {
    int PanelHandles::*panel;
    int control;
};

// Commands that only some views send; those with buttons also need one of them pressed.
// Every other command reads, and the menu bar reaches reading from any view (Info, connect).
struct CommandRule {
    int command;
    std::vector<Where> from;
    std::vector<ButtonRef> buttons;
};

const std::vector<CommandRule> &commandRules()
{
    using P = PanelHandles;
    static const std::vector<CommandRule> rules{
        {kCmdWriteSettings, {kEditor, kCal}, {{&P::panel, PANEL_Senden}, {&P::cal, CAL_Save}}},
        {kCmdSetToFactory, {kEditor}, {{&P::panel, PANEL_factoryReset}}},
        {kCmdSetClock, {kEditor, kTest}, {{&P::panel, PANEL_setClock}, {&P::test, TEST_setClock}}},
        {kCmdDeleteLogFile, {kLogFiles}, {{&P::logfiles, LOGFILES_deleteLog}}},
        {kCmdDeletePasswords, {kFactory}, {{&P::factory, FACTORY_passwdDelete}}},
        {kCmdWriteFactory, {kFactory}, {{&P::factory, FACTORY_Senden}, {&P::factory, FACTORY_calFactory}}},
        {kCmdSetRuntime, {kFactory}, {{&P::factory, FACTORY_timeReset}}},
        {kCmdSetHardwareVersion, {kFactory}, {{&P::factory, FACTORY_setHWver}}},
        {kCmdSetMac, {kFactory}, {{&P::factory, FACTORY_setMac}}},
        {kCmdFlashErase, {kUpdate}, {{&P::update, UPDATE_write}}},
        {kCmdFlashWrite, {kUpdate}, {{&P::update, UPDATE_write}}},
        {kCmdStartBoot, {kUpdate}, {{&P::update, UPDATE_write}, {&P::update, UPDATE_verify}}},
        {kCmdReset, {kUpdate}, {{&P::update, UPDATE_write}, {&P::update, UPDATE_verify}}},
        {kCmdFlashVerify, {kUpdate}, {}},
        {kCmdFlashRead, {kUpdate}, {}},
        {kCmdExitBoot, {kUpdate}, {}},
        {kCmdSetMode, {kMeas, kCal}, {}},
        {kCmdSetOutputs, {kMeas, kTest}, {}},
        {kCmdKeyPress, {kMeas}, {}},
        {kCmdSetDac, {kTest}, {}},
        {kCmdBeep, {kTest, kCal}, {}},
        {kCmdSetBacklight, {kTest}, {}},
        {kCmdSetSetpoint, {kMeas}, {}},
        {kCmdSetpointToActual, {kMeas}, {}},
        {kCmdFactoryEnable, {kFactory}, {}},
        {kCmdGetLogList, {kLogFiles}, {}},
        {kCmdGetLogInfo, {kLogFiles}, {}},
        {kCmdGetLogFile, {kLogFiles}, {}},
    };
    return rules;
}

int commandOf(const std::vector<uint8_t> &frame) { return frame.size() >= 5 ? frame[3] | frame[4] << 8 : -1; }

// A view counts as displayed when it is shown and nothing covers it.
bool displayed(QWidget *widget) { return widget && widget->isVisible() && widget->isEnabled(); }

QWidget *editorWidget() { return ControlWidget(panels.panel, PANEL_settingTabs)->parentWidget(); }

std::set<Where> displayedViews()
{
    const std::pair<Where, QWidget *> views[] = {
        {kEditor, editorWidget()},
        {kMeas, PanelWidget(panels.meas)},
        {kTest, PanelWidget(panels.test)},
        {kCal, PanelWidget(panels.cal)},
        {kFactory, PanelWidget(panels.factory)},
        {kLogFiles, PanelWidget(panels.logfiles)},
        {kComSet, PanelWidget(panels.comset)},
        {kUpdate, PanelWidget(panels.update)},
    };
    std::set<Where> shown;
    for (const auto &[where, widget] : views)
        if (displayed(widget))
            shown.insert(where);
    return shown;
}

const char *viewName(Where where)
{
    static const char *const kNames[] = {"settings editor", "MEAS", "TEST", "CAL", "FACTORY", "LOGFILES",
                                         "COMSET", "UPDATE"};
    return kNames[where];
}

// The views the user can reach in a setup, each with the menu item that shows it.
std::vector<std::pair<Where, int>> viewsOfSetup(bool testMode)
{
    return {{kEditor, MENUBAR_EINST},      {testMode ? kTest : kMeas, MENUBAR_MEAS},
            {kCal, MENUBAR_CALIBRATE},     {kFactory, MENUBAR_FACTORY},
            {kLogFiles, MENUBAR_LOGFILES}, {kComSet, MENUBAR_COM},
            {kUpdate, MENUBAR_FILE_UPDATE}};
}

// ---- the values of the controls the user can change

// The value of a control the user can change; empty for indicators and buttons.
QString userValue(QObject *control)
{
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        return spin->isReadOnly() ? QString() : spin->text();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->isReadOnly() ? QString() : edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return QString::number(combo->currentIndex());
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->isCheckable() && !qobject_cast<QRadioButton *>(control) ? QString::number(button->isChecked())
                                                                                : QString();
    if (auto *table = qobject_cast<QTableWidget *>(control)) {
        QString cells = QString::number(table->rowCount());
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (QTableWidgetItem *item = table->item(row, column))
                    cells += QLatin1Char('|') + item->data(Qt::EditRole).toString();
        return cells;
    }
    return {};
}

struct PanelControls {
    int panel;
    const std::vector<std::string> *names;
    std::string title;
};

// Every panel with controls the user can change, the editor's tab pages included.
std::vector<PanelControls> allPanels()
{
    std::vector<PanelControls> found{
        {panels.panel, &kPanelControlNames, "settings editor"},
        {panels.meas, &kMeasControlNames, "MEAS"},
        {panels.test, &kTestControlNames, "TEST"},
        {panels.cal, &kCalControlNames, "CAL"},
        {panels.factory, &kFactoryControlNames, "FACTORY"},
        {panels.comset, &kComsetControlNames, "COMSET"},
        {panels.update, &kUpdateControlNames, "UPDATE"},
    };
    const std::pair<const std::vector<std::string> *, const char *> pages[] = {
        {&kManutabControlNames, "MANUTAB"}, {&kAutotabControlNames, "AUTOTAB"}, {&kProgtabControlNames, "PROGTAB"},
        {&kMultitabControlNames, "MULTITAB"}, {&kCleantabControlNames, "CLEANTAB"},
    };
    for (int index = 0; index < int(std::size(pages)); ++index) {
        int page = 0;
        GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, index, &page);
        found.push_back({page, pages[index].first, pages[index].second});
    }
    return found;
}

bool panelShown(int panel)
{
    QWidget *form = PanelWidget(panel);
    return panel == panels.panel ? displayed(editorWidget()) : displayed(form);
}

// "panel control" -> value, of the hidden panels only.
std::map<std::string, QString> hiddenValues()
{
    std::map<std::string, QString> values;
    for (const PanelControls &panel : allPanels()) {
        if (panelShown(panel.panel))
            continue;
        for (size_t i = 0; i < panel.names->size(); ++i) {
            const QString value = userValue(ControlObject(panel.panel, int(i) + 2));
            if (!value.isNull())
                values[panel.title + " " + (*panel.names)[i]] = value;
        }
    }
    return values;
}

// ---- the watchdog: a run that stops moving ends the process, with its seed

class Watchdog {
public:
    explicit Watchdog(quint32 seed) : seed_(seed), thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void alive(const std::string &doing)
    {
        std::lock_guard lock(mutex_);
        beats_ += 1;
        doing_ = doing;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        long last = -1;
        while (!stop_) {
            if (beats_ == last) {
                std::fprintf(stderr, "monkey: no progress for %d s (seed %u), last action: %s\n", kHangSeconds,
                             seed_, doing_.c_str());
                std::abort();
            }
            last = beats_;
            wake_.wait_for(lock, std::chrono::seconds(kHangSeconds), [this] { return stop_; });
        }
    }

    quint32 seed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    long beats_ = 0;
    std::string doing_;
    bool stop_ = false;
    std::thread thread_;
};

// ---- one run of the monkey on one setup

struct Variant {
    const char *name;
    Profile profile;
    bool testMode;
};

class Monkey {
public:
    Monkey(AppHarness &app, Simulator &sim, const Variant &variant, quint32 seed, Watchdog &watchdog)
        : app_(app), sim_(sim), variant_(variant), random_(seed), seed_(seed), watchdog_(watchdog)
    {
        previous_ = SetPopupHandler([this](const PopupRequest &request) { return answer(request); });
        watchButtons();
        watchActions();
        keys_.callOnTimeout([this] { keyIntoDialog(); });
    }
    ~Monkey() { SetPopupHandler(previous_); }

    // Acts for the given time, and on until every view of the setup was shown, the
    // link went away and came back, and a writing command left from its own button
    // (at most kCoverageFactor times as long, or kLeastCoverageSeconds); then checks
    // that all of it happened.
    void run(double seconds)
    {
        const auto begin = std::chrono::steady_clock::now();
        const auto end = begin + std::chrono::duration<double>(seconds);
        const auto last = begin + std::chrono::duration<double>(std::max(seconds * kCoverageFactor, kLeastCoverageSeconds));
        dropAt_ = begin + std::chrono::milliseconds(qint64(seconds * 10 * random_.bounded(10, 60)));
        while (!::testing::Test::HasFailure()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= last || (now >= end && covered()))
                break;
            followLink(now);
            step(now >= end);
            ++steps_;
        }
        if (linkDown_)
            restoreLink();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        std::printf("monkey %s: %.1f s, %d actions, %d real dialogs (%d answered by %d keys), %d link drops, %d writes from their buttons "
                    "(seed %u)\n",
                    variant_.name, took, steps_, realDialogs_, keyedDialogs_, dialogKeys_, drops_, writesFromButtons_, seed_);
        std::fflush(stdout);
        if (::testing::Test::HasFailure())
            return;
        const std::string context = std::string(variant_.name) + ", seed " + std::to_string(seed_);
        for (const auto &[view, menu] : viewsOfSetup(variant_.testMode))
            EXPECT_TRUE(seen_.contains(view)) << viewName(view) << " was never shown; " << context;
        EXPECT_GT(writesFromButtons_, 0) << "no writing command left from its own button; " << context;
        EXPECT_GT(keyedDialogs_, 0) << "no box was a real dialog answered by keys; " << context;
        EXPECT_GT(drops_, 0) << "the link never went away; " << context;
    }

private:
    bool covered() const
    {
        for (const auto &[view, menu] : viewsOfSetup(variant_.testMode))
            if (!seen_.contains(view))
                return false;
        return writesFromButtons_ > 0 && keyedDialogs_ > 0 && drops_ > 0;
    }

    // The controller goes silent once at a random moment of the run and now and then
    // besides, for up to a few seconds, and answers again.
    void followLink(std::chrono::steady_clock::time_point now)
    {
        if (linkDown_) {
            if (now >= restoreAt_)
                restoreLink();
            return;
        }
        if ((drops_ == 0 && now >= dropAt_) || random_.bounded(400) == 0) {
            sim_.setFaults(silence());
            linkDown_ = true;
            ++drops_;
            restoreAt_ = now + std::chrono::milliseconds(random_.bounded(300, 3000));
        }
    }

    void restoreLink()
    {
        sim_.setFaults(SimFaults{});
        linkDown_ = false;
    }

    void step(bool seeking)
    {
        const std::set<Where> before = displayedViews();
        const std::map<std::string, QString> hiddenBefore = hiddenValues();
        pressed_.clear();
        programActed_ = false;
        sim_.clearRequests();
        const std::string action = act(seeking);
        watchdog_.alive(action);
        if (QuitRequested()) {
            // File > Exit, or yes to ending the program after a failed exchange.
            ClearQuitRequest();
            restart();
            return;
        }
        const std::set<Where> after = displayedViews();
        seen_.insert(after.begin(), after.end());
        if (trace_) {
            std::string shown;
            for (Where where : after)
                shown += std::string(" ") + viewName(where);
            std::fprintf(stderr, "monkey %d: %s ->%s\n", steps_, action.c_str(), shown.c_str());
        }
        std::set<Where> views = before;
        views.insert(after.begin(), after.end());
        const std::string context = std::string(variant_.name) + ", seed " + std::to_string(seed_) + ", action " +
                                    std::to_string(steps_) + " (" + action + ")";
        std::set<int> commands;
        for (const std::vector<uint8_t> &frame : sim_.requests())
            commands.insert(commandOf(frame));
        for (int command : commands)
            checkCommand(command, views, context);
        // What the program itself shows on a hidden panel (a read, a loaded file, the
        // limits that a send applies) follows a button, a menu or a box; keys and
        // clicks that reach no button must leave hidden panels alone.
        if (!programActed_)
            checkHidden(hiddenBefore, context);
    }

    void checkCommand(int command, const std::set<Where> &views, const std::string &context)
    {
        for (const CommandRule &rule : commandRules()) {
            if (rule.command != command)
                continue;
            bool fromView = false;
            for (Where where : rule.from)
                fromView = fromView || views.contains(where);
            EXPECT_TRUE(fromView) << "command 0x" << std::hex << command << " with no view on screen that sends it; "
                                  << context;
            bool ownButton = rule.buttons.empty();
            for (const ButtonRef &button : rule.buttons)
                ownButton = ownButton || pressed_.contains({panels.*button.panel, button.control});
            EXPECT_TRUE(ownButton) << "command 0x" << std::hex << command << " without its button pressed; "
                                   << context;
            if (ownButton && !rule.buttons.empty())
                ++writesFromButtons_;
        }
    }

    void checkHidden(const std::map<std::string, QString> &before, const std::string &context)
    {
        const std::map<std::string, QString> after = hiddenValues();
        for (const auto &[control, value] : before) {
            auto it = after.find(control);
            if (it != after.end())
                EXPECT_EQ(it->second.toStdString(), value.toStdString())
                    << control << " changed on a hidden panel; " << context;
        }
    }

    // Notes each press of a button that a writing command needs, when the user could see it.
    void watchButtons()
    {
        for (const CommandRule &rule : commandRules())
            for (const ButtonRef &ref : rule.buttons) {
                const std::pair<int, int> key{panels.*ref.panel, ref.control};
                auto *button = qobject_cast<QAbstractButton *>(ControlWidget(key.first, key.second));
                if (!button)
                    continue;
                QObject::connect(button, &QAbstractButton::clicked, button, [this, button, key] {
                    if (button->isVisible() && button->isEnabled())
                        pressed_.insert(key);
                });
            }
    }

    // Any button or menu entry the user operates may make the program write to any panel.
    void watchActions()
    {
        QWidget *window = PanelWidget(panels.panel)->window();
        QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
        for (int popup : {panels.comset, panels.update})
            for (QAbstractButton *button : PanelWidget(popup)->findChildren<QAbstractButton *>())
                buttons.push_back(button);
        for (QAbstractButton *button : buttons)
            QObject::connect(button, &QAbstractButton::clicked, button, [this] { programActed_ = true; });
        for (QAction *action : window->findChildren<QAction *>())
            QObject::connect(action, &QAction::triggered, action, [this] { programActed_ = true; });
    }

    void restart()
    {
        // The quit told the thread's event loops to end, and with no loop running that
        // holds for the next one: a dialog would return at once. The program's own
        // loop, run for a moment, clears it, as it does in the program.
        QTimer::singleShot(0, [] { QuitUserInterface(0); });
        app_.runEventLoop(5);
        std::vector<std::string> arguments;
        if (variant_.testMode)
            arguments = {"2", "T"};
        EXPECT_EQ(app_.restart(arguments), 0);
        watchButtons();
        watchActions();
        activateWindowOf(PanelWidget(panels.panel));
    }

    // ---- the actions

    // Where the user's input goes: an open menu or list, else a modal pop-up, else the main window.
    QWidget *target()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal;
        return PanelWidget(panels.panel)->window();
    }

    // Past its time the run looks for what it has not done yet: the views not shown,
    // the buttons of the views.
    std::string act(bool seeking)
    {
        const int kind = random_.bounded(100);
        if (seeking && kind < 10 && !linkOpen() && !linkDown_)
            return reconnect();
        if (seeking && kind < 40)
            return kind < 25 ? chooseView(true) : pressButton();
        if (kind < 45)
            return typeKey();
        if (kind < 70)
            return click(false);
        if (kind < 75)
            return click(true);
        if (kind < 79)
            return drag();
        if (kind < 82)
            return turnWheel();
        if (kind < 87)
            return chooseView(false);
        if (kind < 95)
            return pressButton();
        const int ms = random_.bounded(10, 400);
        QTest::qWait(ms);
        return "wait " + std::to_string(ms) + " ms";
    }

    // The menu item of a view, as the user picks it from the open menu; only when no
    // pop-up or box holds the input.
    std::string chooseView(bool unseen)
    {
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return typeKey();
        std::vector<std::pair<Where, int>> views;
        for (const auto &view : viewsOfSetup(variant_.testMode))
            if (!unseen || !seen_.contains(view.first))
                views.push_back(view);
        if (views.empty())
            return pressButton();
        const auto &[view, menu] = views[size_t(random_.bounded(int(views.size())))];
        programActed_ = true;
        app_.chooseMenu(menu);
        return std::string("menu ") + viewName(view);
    }

    // Back online after the controller came back: Communication settings, Connect.
    std::string reconnect()
    {
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return typeKey();
        programActed_ = true;
        app_.chooseMenu(MENUBAR_COM);
        // The controller's line, as the user picks it again after trying others.
        SetCtrlVal(panels.comset, COMSET_comMode, int(LinkChoice::Serial));
        SetCtrlVal(panels.comset, COMSET_comPort, 2);
        SetCtrlVal(panels.comset, COMSET_comDevice, std::string());
        if (QPointer<QWidget> connect = ControlWidget(panels.comset, COMSET_comOK); connect && connect->isVisible())
            QTest::mouseClick(connect, Qt::LeftButton, {}, connect->rect().center());
        return "reconnect";
    }

    // A mouse click on one of the buttons that can be seen and used where the input goes.
    std::string pressButton()
    {
        QPointer<QWidget> window = target();
        std::vector<QAbstractButton *> usable;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->isEnabled() && button->window() == window)
                usable.push_back(button);
        if (usable.empty())
            return click(false);
        QPointer<QAbstractButton> button = usable[size_t(random_.bounded(int(usable.size())))];
        const std::string where = button->metaObject()->className() + std::string(" ") +
                                  button->objectName().toStdString() + " \"" + button->text().toStdString() + "\"";
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return "press " + where;
    }

    std::string typeKey()
    {
        static const std::vector<Qt::Key> keys = [] {
            std::vector<Qt::Key> all;
            for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
                all.push_back(Qt::Key(key));
            for (int key = Qt::Key_0; key <= Qt::Key_9; ++key)
                all.push_back(Qt::Key(key));
            for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
                all.push_back(Qt::Key(key));
            for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Tab, Qt::Key_Backtab,
                                Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown,
                                Qt::Key_Home, Qt::Key_End, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Minus,
                                Qt::Key_Period})
                all.push_back(key);
            return all;
        }();
        const Qt::Key key = keys[random_.bounded(int(keys.size()))];
        const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
        const Qt::KeyboardModifiers modifiers = letter && random_.bounded(3) == 0 ? Qt::AltModifier : Qt::NoModifier;
        QWidget *to = QApplication::focusWidget();
        if (!to || to->window() != target()->window())
            to = target();
        QTest::keyClick(to, key, modifiers);
        return std::string(modifiers ? "Alt+" : "") + QKeySequence(key).toString().toStdString() + " to " +
               to->metaObject()->className() + " " + to->objectName().toStdString();
    }

    QPoint somewhere(QWidget *window) { return {random_.bounded(window->width()), random_.bounded(window->height())}; }

    std::string click(bool twice)
    {
        QPointer<QWidget> window = target();
        const QPoint at = somewhere(window);
        QPointer<QWidget> on = window->childAt(at);
        if (!on)
            on = window;
        const QPoint local = on->mapFrom(window, at);
        const std::string where = std::string(on->metaObject()->className()) + " " + on->objectName().toStdString();
        if (twice)
            QTest::mouseDClick(on, Qt::LeftButton, {}, local);
        else
            QTest::mouseClick(on, Qt::LeftButton, {}, local);
        return std::string(twice ? "double click on " : "click on ") + where;
    }

    std::string drag()
    {
        QPointer<QWidget> window = target();
        const QPoint from = somewhere(window);
        const QPoint to = somewhere(window);
        QPointer<QWidget> on = window->childAt(from);
        if (!on)
            on = window;
        const std::string where = std::string(on->metaObject()->className()) + " " + on->objectName().toStdString();
        QTest::mousePress(on, Qt::LeftButton, {}, on->mapFrom(window, from));
        if (on)
            QTest::mouseMove(on, on->mapFrom(window.data(), to));
        QTest::qWait(random_.bounded(300));
        if (on)
            QTest::mouseRelease(on, Qt::LeftButton, {}, on->mapFrom(window.data(), to));
        return "drag on " + where;
    }

    // A turn of the mouse wheel, in or out, over whatever is there (the chart zooms).
    std::string turnWheel()
    {
        QPointer<QWidget> window = target();
        const QPoint at = somewhere(window);
        QPointer<QWidget> on = window->childAt(at);
        if (!on)
            on = window;
        const QPoint local = on->mapFrom(window, at);
        const int steps = random_.bounded(7) - 3;
        QWheelEvent wheel(QPointF(local), on->mapToGlobal(QPointF(local)), QPoint(), QPoint(0, 120 * steps),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(on, &wheel);
        return "wheel " + std::to_string(steps) + " on " + on->metaObject()->className() + " " +
               on->objectName().toStdString();
    }

    // ---- random answers to every box

    PopupAnswer answer(const PopupRequest &request)
    {
        // A third of the boxes are the real dialogs, answered by keys.
        if (request.kind != PopupKind::FileSelect && random_.bounded(3) == 0)
            return realDialog(request);
        PopupAnswer answer;
        switch (request.kind) {
        case PopupKind::Message:
            break;
        case PopupKind::Confirm:
            answer.result = random_.bounded(2);
            break;
        case PopupKind::Prompt: {
            static const char *const kTexts[] = {"", "1234", "5678", "0000", "99999", "abc"};
            answer.result = random_.bounded(5) != 0;
            answer.response = kTexts[random_.bounded(int(std::size(kTexts)))];
            break;
        }
        case PopupKind::FileSelect:
            if (random_.bounded(3) != 0) {
                static const char *const kNames[] = {"a.trm", "b.lst", "c.trl", "d.csv", "e.hex", "f.pdf"};
                const QString path = files_.filePath(QLatin1String(kNames[random_.bounded(int(std::size(kNames)))]));
                answer.response = path.toStdString();
                answer.result = QFileInfo::exists(path) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                programActed_ = true;
            }
            break;
        case PopupKind::DirSelect:
            // Cancelled: the recording folder stays the test's.
            break;
        }
        return answer;
    }

    // The real dialog, in its own event loop, with the program's timers running;
    // boxes that open inside it are real dialogs too.
    PopupAnswer realDialog(const PopupRequest &request)
    {
        ++realDialogs_;
        const PopupHandler mine = SetPopupHandler({});
        if (openDialogs_++ == 0)
            keys_.start(random_.bounded(20, 120));
        const PopupAnswer answer = ShowPopup(request);
        if (--openDialogs_ == 0)
            keys_.stop();
        SetPopupHandler(mine);
        return answer;
    }

    // A key into the open dialog: what a user types there, and Escape in the end.
    void keyIntoDialog()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        if (dialog != lastDialog_) {
            lastDialog_ = dialog;
            keysInDialog_ = 0;
            ++keyedDialogs_;
        }
        static const Qt::Key kKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space,  Qt::Key_Tab, Qt::Key_Backtab,
                                        Qt::Key_Left,   Qt::Key_Right, Qt::Key_Y,      Qt::Key_N,   Qt::Key_1,
                                        Qt::Key_2,      Qt::Key_3,     Qt::Key_4,      Qt::Key_A,   Qt::Key_Backspace};
        const bool last = ++keysInDialog_ > 8;
        const Qt::Key key = last ? Qt::Key_Escape : kKeys[random_.bounded(int(std::size(kKeys)))];
        const Qt::KeyboardModifiers modifiers =
            !last && (key == Qt::Key_Y || key == Qt::Key_N) && random_.bounded(2) ? Qt::AltModifier : Qt::NoModifier;
        QWidget *to = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        ++dialogKeys_;
        const std::string doing = std::string(modifiers ? "Alt+" : "") + QKeySequence(key).toString().toStdString() +
                                  " into " + dialog->windowTitle().toStdString() + " to " +
                                  to->metaObject()->className() + " " + to->objectName().toStdString();
        watchdog_.alive(doing);
        if (trace_)
            std::fprintf(stderr, "monkey %d:   %s\n", steps_, doing.c_str());
        // From a timer of its own: a box the key opens inside the dialog (the file dialog's own
        // "not found" warning) runs its loop there, and this timer goes on typing into it.
        QTimer::singleShot(0, to, [to = QPointer<QWidget>(to), key, modifiers] {
            if (to)
                QTest::keyClick(to, key, modifiers);
        });
    }

    AppHarness &app_;
    Simulator &sim_;
    Variant variant_;
    QRandomGenerator random_;
    quint32 seed_;
    Watchdog &watchdog_;
    PopupHandler previous_;
    QTemporaryDir files_;
    std::set<std::pair<int, int>> pressed_;
    bool programActed_ = false;
    int steps_ = 0;
    std::set<Where> seen_;
    int writesFromButtons_ = 0;
    QTimer keys_;
    QPointer<QWidget> lastDialog_;
    int keysInDialog_ = 0;
    int openDialogs_ = 0;
    int realDialogs_ = 0;
    // TRM_MONKEY_TRACE=1: every action and the views shown after it, on stderr.
    bool trace_ = qEnvironmentVariableIsSet("TRM_MONKEY_TRACE");
    int keyedDialogs_ = 0;
    int dialogKeys_ = 0;
    bool linkDown_ = false;
    int drops_ = 0;
    std::chrono::steady_clock::time_point dropAt_;
    std::chrono::steady_clock::time_point restoreAt_;
};

// Seconds per setup.
double setupSeconds()
{
    bool ok = false;
    const double seconds = qEnvironmentVariable("TRM_MONKEY_SECONDS").toDouble(&ok);
    return ok && seconds > 0 ? seconds : kDefaultSeconds;
}

quint32 randomSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TRM_MONKEY_SEED").toUInt(&ok);
    return ok ? seed : QRandomGenerator::system()->generate();
}

// Random input lands on widgets that ignore it; the test tool says so every time.
void quietAboutIgnoredInput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.endsWith(QLatin1String("not accepted by receiving widget")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Every setup, or the one TRM_MONKEY_SETUP names ("1.22", "1.15", "1.22 test mode").
void runMonkey(quint32 seed)
{
    // The monkey may press Search in Communication settings: its broadcast stays in a
    // network of the test's own, with nothing but loopback.
    TestNetwork network(false);
    ASSERT_TRUE(network.ok()) << network.error();
    InNamespace inNetwork(network.pc());
    ASSERT_TRUE(inNetwork.ok());
    const QtMessageHandler previousHandler = qInstallMessageHandler(quietAboutIgnoredInput);
    const Variant variants[] = {
        {"1.22", Profile::V1_22, false},
        {"1.15", Profile::V1_15, false},
        {"1.22 test mode", Profile::V1_22, true},
    };
    // A printed curve goes to a file of the test's, not into the working directory.
    const QTemporaryDir prints;
    ASSERT_TRUE(prints.isValid());
    const std::string printConfig =
        "[print]\nCurvePdfFile=" + prints.filePath(QStringLiteral("curve.pdf")).toStdString() + "\n";
    const QString only = qEnvironmentVariable("TRM_MONKEY_SETUP");
    const double seconds = setupSeconds();
    std::printf("monkey: seed %u, %.0f s per setup (TRM_MONKEY_SEED=%u repeats it)\n", seed, seconds, seed);
    std::fflush(stdout);
    SCOPED_TRACE("TRM_MONKEY_SEED=" + std::to_string(seed));
    Watchdog watchdog(seed);
    for (size_t i = 0; i < std::size(variants) && !::testing::Test::HasFailure(); ++i) {
        if (!only.isEmpty() && only != QLatin1String(variants[i].name))
            continue;
        AppHarness app;
        app.useProfile(variants[i].profile);
        OnlineStart how;
        how.testMode = variants[i].testMode;
        how.siteConfig += printConfig;
        Simulator &sim = startOnSerial(app, how);
        activateWindowOf(PanelWidget(panels.panel));
        Monkey monkey(app, sim, variants[i], seed + quint32(i), watchdog);
        monkey.run(seconds);
    }
    qInstallMessageHandler(previousHandler);
}
}

// One test a seed, so that each stays well inside the test run's time limit.
class MonkeySeed : public ::testing::TestWithParam<quint32> {};

TEST_P(MonkeySeed, HoldsTheInvariants) { runMonkey(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Fixed, MonkeySeed, ::testing::ValuesIn(kFixedSeeds));

TEST(Monkey, ARandomSeedHoldsTheInvariants) { runMonkey(randomSeed()); }
