// Screenshots of every view for the README, each at the size the program opens
// with and maximized on a 1366x768 screen, made against the simulator by
// scripts/screenshot-views.sh. Not part of the test run: the script runs it with
// --gtest_also_run_disabled_tests, a 1366x768 offscreen screen, and names the
// folder in TRM440_SCREENSHOT_DIR.

#include "app/current_link.h"
#include "app/live_view.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/commands.h"
#include "online_program.h"
#include "ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {
QString screenshotPath(const std::string &name)
{
    const QString dir = qEnvironmentVariable("TRM440_SCREENSHOT_DIR", QStringLiteral("."));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QString::fromStdString(name));
}

// The window as it opened, then maximized; the size it opened with is kept for the next view.
void saveBothSizes(const std::string &name)
{
    QWidget *window = PanelWidget(panels.panel)->window();
    const QRect opened = window->geometry();
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(screenshotPath(name + "-open.png")));
    window->showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(screenshotPath(name + "-maximized.png")));
    window->showNormal();
    window->setGeometry(opened);
    QApplication::processEvents();
}

void pollFor(AppHarness &app, int polls) { app.tick(panels.meas, MEAS_TIMER, polls * 5); }
}

TEST(DocScreenshots, DISABLED_EveryViewOpenAndMaximized)
{
    {
        AppHarness app;
        Simulator &sim = startOnSerial(app);
        PanelWidget(panels.panel)->window()->show();
        sim.advanceClock(1);
        pollFor(app, 40);
        saveBothSizes("view-measure");
        app.chooseMenu(MENUBAR_LOGFILES);
        saveBothSizes("view-log-files");
        app.chooseMenu(MENUBAR_EINST);
        saveBothSizes("view-settings");
        app.chooseMenu(MENUBAR_CALIBRATE);
        saveBothSizes("view-calibrate");
        app.chooseMenu(MENUBAR_FACTORY);
        saveBothSizes("view-factory-settings");
    }
    {
        AppHarness app;
        OnlineStart how;
        how.testMode = true;
        startOnSerial(app, how);
        PanelWidget(panels.panel)->window()->show();
        saveBothSizes("view-test");
    }
    {
        AppHarness app;
        app.useProfile(Profile::V1_15);
        startOnSerial(app);
        PanelWidget(panels.panel)->window()->show();
        pollFor(app, 40);
        saveBothSizes("view-measure-1.15");
    }
}
