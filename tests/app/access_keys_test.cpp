// Access keys and function keys: no two access keys of what is on screen at once
// collide, the menu bar's included, in every view and pop-up of both profiles.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "online_program.h"
#include "support/app_harness.h"
#include "support/keyboard.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
// The access key of a text in Qt's form ("Pass&word" -> 'w'), or 0.
QChar accessKey(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// A view that covers another disables it as a whole; a dimmed control is on
// screen all the same.
bool onScreen(const QWidget *widget)
{
    if (!widget->isVisible())
        return false;
    for (const QWidget *above = widget->parentWidget(); above && !above->isWindow(); above = above->parentWidget())
        if (above->testAttribute(Qt::WA_ForceDisabled))
            return false;
    return true;
}

using Keys = std::multimap<QChar, std::string>;

void addKey(Keys &keys, const QString &text)
{
    if (const QChar key = accessKey(text); !key.isNull())
        keys.emplace(key, text.toStdString());
}

// The access keys in a window: its menu bar's titles and its controls on screen.
Keys keysOf(QWidget *window)
{
    Keys keys;
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->menuWidget())
        for (QAction *menu : main->menuBar()->actions())
            addKey(keys, menu->text());
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!onScreen(widget) || widget->window() != window)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            addKey(keys, button->text());
        else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            addKey(keys, label->text());
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            addKey(keys, group->title());
        else if (auto *tabs = qobject_cast<QTabBar *>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                addKey(keys, tabs->tabText(i));
    }
    return keys;
}

// "a: "&Add", "&all"" for every key that more than one text holds.
std::string clashes(const Keys &keys)
{
    std::string found;
    for (auto it = keys.begin(); it != keys.end(); it = keys.upper_bound(it->first)) {
        if (keys.count(it->first) < 2)
            continue;
        found += QString(it->first).toStdString() + ":";
        for (auto [from, to] = keys.equal_range(it->first); from != to; ++from)
            found += " \"" + from->second + "\"";
        found += "; ";
    }
    return found;
}

struct Variant {
    const char *name;
    Profile profile;
    bool testMode;
};
const Variant kVariants[] = {
    {"1.22", Profile::V1_22, false},
    {"1.15", Profile::V1_15, false},
    {"1.22 test mode", Profile::V1_22, true},
};

TEST(AccessKeys, NoClashInAnyViewMenuOrPopUp)
{
    for (const Variant &variant : kVariants) {
        AppHarness app;
        app.useProfile(variant.profile);
        OnlineStart how;
        how.testMode = variant.testMode;
        startOnSerial(app, how);
        QWidget *window = PanelWidget(panels.panel)->window();
        activateWindowOf(window);
        const std::pair<const char *, int> views[] = {
            {"Measure", MENUBAR_MEAS},      {"Log Files", MENUBAR_LOGFILES},
            {"Settings", MENUBAR_EINST},    {"Calibrate", MENUBAR_CALIBRATE},
            {"Factory settings", MENUBAR_FACTORY},
        };
        for (const auto &[name, menu] : views) {
            app.chooseMenu(menu);
            EXPECT_EQ(clashes(keysOf(window)), "") << variant.name << ", " << name;
        }
        Keys fileMenu;
        for (QAction *item : MenuItemAction(panels.menuBar, MENUBAR_FILE)->menu()->actions())
            addKey(fileMenu, item->text());
        EXPECT_EQ(clashes(fileMenu), "") << variant.name << ", File menu";
        // The pop-ups are windows of their own, over a window that takes no keys.
        for (const auto &[name, menu, panel] :
             {std::tuple{"Communication settings", int(MENUBAR_COM), panels.comset},
              std::tuple{"Firmware update", int(MENUBAR_FILE_UPDATE), panels.update}}) {
            app.chooseMenu(menu);
            EXPECT_EQ(clashes(keysOf(PanelWidget(panel))), "") << variant.name << ", " << name;
            app.closePanel(panel);
        }
    }
}

// Profile 1.15 names F1 to F6 on the live view's buttons: each key does what its button does.
TEST(AccessKeys, FunctionKeysOfTheLiveViewInProfile115)
{
    AppHarness app;
    app.useProfile(Profile::V1_15);
    Simulator &sim = startOnSerial(app);
    activateWindowOf(PanelWidget(panels.panel));
    sim.setReplyOverride(kCmdReadSystemState, {1});
    sim.setReplyOverride(kCmdSetSetpoint, {});
    sim.setReplyOverride(kCmdSetpointToActual, {});
    sim.setReplyOverride(kCmdSetOutputs, {});
    sim.setReplyOverride(kCmdSetMode, {});
    auto press = [](Qt::Key key) {
        pressKey(key);
        QTest::qWait(300);
    };
    press(Qt::Key_F1);
    press(Qt::Key_F2);
    EXPECT_EQ(requestsOf(sim, kCmdSetSetpoint), 2) << "F1 and F2: Up and Down";
    press(Qt::Key_F3);
    EXPECT_EQ(requestsOf(sim, kCmdSetpointToActual), 1) << "F3: OK";
    press(Qt::Key_F4);
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetOutputs), (std::vector<uint8_t>{4, 0})) << "F4: AIR closes the vent";
    app.popups.expectMessage("Error", "Not allowed in active mode!");
    press(Qt::Key_F5);
    app.popups.verify();
    press(Qt::Key_F6);
    EXPECT_EQ(lastPayloadOf(sim, kCmdSetMode), std::vector<uint8_t>{0}) << "F6: Start / Stop stops the running mode";
}
}
