// What the user cannot see cannot act: the settings editor under the other views,
// and the keyboard focus on the view that is displayed, in every pair of views.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "online_program.h"
#include "support/app_harness.h"
#include "support/keyboard.h"
#include "ui/ui.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr char kAdminPassword[] = "5678";

double hysteresis()
{
    double value = 0;
    GetCtrlVal(panels.panel, PANEL_NumHysterese, &value);
    return value;
}

// The view that a menu shows, by its panel (0: the settings editor on PANEL).
struct View {
    const char *name;
    int menu;
    int PanelHandles::*panel;
};
const View kViews[] = {
    {"Measure", MENUBAR_MEAS, &PanelHandles::meas},
    {"Log Files", MENUBAR_LOGFILES, &PanelHandles::logfiles},
    {"Settings", MENUBAR_EINST, nullptr},
    {"Calibrate", MENUBAR_CALIBRATE, &PanelHandles::cal},
    {"Factory settings", MENUBAR_FACTORY, &PanelHandles::factory},
};

QWidget *viewWidget(const View &view, bool testMode)
{
    if (!view.panel)
        return ControlWidget(panels.panel, PANEL_settingTabs)->parentWidget();
    int handle = panels.*view.panel;
    if (view.panel == &PanelHandles::meas && testMode)
        handle = panels.test;
    return PanelWidget(handle);
}

class HiddenViews : public ::testing::Test {
protected:
    void start(Profile profile = Profile::V1_22, bool testMode = false)
    {
        app.useProfile(profile);
        OnlineStart how;
        how.testMode = testMode;
        sim = &startOnSerial(app, how);
        activateWindowOf(PanelWidget(panels.panel));
    }
    // A send config from the editor: the controller then holds the admin level.
    void sendConfig()
    {
        app.chooseMenu(MENUBAR_EINST);
        app.popups.expect(PopupKind::Prompt, "Authentication required",
                          isProfile115() ? "Password:" : "Admin password:", 1, kAdminPassword);
        app.commit(panels.panel, PANEL_Senden);
        app.popups.verify();
    }

    AppHarness app;
    Simulator *sim = nullptr;
};

TEST_F(HiddenViews, AltYOnTheLiveViewSendsNoFactoryReset)
{
    start();
    sendConfig();
    app.chooseMenu(MENUBAR_MEAS);
    pressKey(Qt::Key_Y, Qt::AltModifier);
    EXPECT_EQ(requestsOf(*sim, kCmdSetToFactory), 0);
}

TEST_F(HiddenViews, AltEOnLogFilesSendsNoSettings)
{
    start();
    sendConfig();
    const int sent = requestsOf(*sim, kCmdWriteSettings);
    app.chooseMenu(MENUBAR_LOGFILES);
    pressKey(Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(requestsOf(*sim, kCmdWriteSettings), sent);
}

TEST_F(HiddenViews, UpArrowsOnTheLiveViewLeaveTheHysteresis)
{
    start();
    const double before = hysteresis();
    for (int i = 0; i < 3; ++i)
        pressKey(Qt::Key_Up);
    EXPECT_EQ(hysteresis(), before);
}

// From every view to every other, in both profiles and in test mode: the focus is
// on the displayed view, and the editor's controls act only when it is displayed.
TEST_F(HiddenViews, FocusFollowsTheDisplayedViewInEveryPair)
{
    struct Case {
        Profile profile;
        bool testMode;
    };
    for (const Case c : {Case{Profile::V1_22, false}, Case{Profile::V1_15, false}, Case{Profile::V1_22, true}}) {
        AppHarness run;
        run.useProfile(c.profile);
        OnlineStart how;
        how.testMode = c.testMode;
        startOnSerial(run, how);
        activateWindowOf(PanelWidget(panels.panel));
        QWidget *editor = viewWidget(kViews[2], c.testMode);
        const std::string where = std::string(c.profile == Profile::V1_15 ? "1.15" : "1.22") +
                                  (c.testMode ? " test mode" : "");
        EXPECT_TRUE(viewWidget(kViews[0], c.testMode)->isAncestorOf(focusedWidget())) << where << ", at start-up";
        EXPECT_FALSE(editor->isEnabled()) << where << ", at start-up";
        for (const View &from : kViews)
            for (const View &to : kViews) {
                run.chooseMenu(from.menu);
                run.chooseMenu(to.menu);
                const std::string step = where + ": " + from.name + " -> " + to.name;
                QWidget *shown = viewWidget(to, c.testMode);
                EXPECT_TRUE(shown->isAncestorOf(focusedWidget())) << step;
                EXPECT_EQ(editor->isEnabled(), to.panel == nullptr) << step;
            }
    }
}
}

// Every view fits the window the program opens with: choosing one never widens or
// heightens the window (it once grew from 798 to 820 pixels for Log Files).
TEST(ViewSwitching, TheWindowKeepsItsSizeFromViewToView)
{
    AppHarness app;
    startOnSerial(app);
    QWidget *window = PanelWidget(panels.panel)->window();
    window->show();
    QApplication::processEvents();
    const QSize opened = window->size();
    for (int menu : {MENUBAR_LOGFILES, MENUBAR_EINST, MENUBAR_CALIBRATE, MENUBAR_FACTORY, MENUBAR_MEAS}) {
        app.chooseMenu(menu);
        QApplication::processEvents();
        EXPECT_EQ(window->size(), opened) << "after menu " << menu;
    }
}
