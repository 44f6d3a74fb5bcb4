// Screenshots of the factory panel and the Info box for the documentation, made
// against the simulator by scripts/screenshots.sh. Not part of the test run: the
// script runs them with --gtest_also_run_disabled_tests and names the folder in
// TRM440_SCREENSHOT_DIR.

#include "app/panels.h"
#include "app/uir.h"
#include "doc_screenshots.h"
#include "online_program.h"
#include "ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>


TEST(DocScreenshots, DISABLED_FactoryPanelAndInfoBox)
{
    QTemporaryDir dir;
    FactoryRecord record{};
    record.interval = 10800000;
    record.factCalPressureHigh = 1013.0f;
    record.factCalPressureLow = 1.5f;
    record.calAllowed = 1;
    record.ctrlType = 2;
    record.numMot = 4;
    std::strcpy(record.deviceName, "TRM440 Line 3");
    OnlineStart how;
    how.controller.factoryFile = writeFactoryFile(dir, record);
    how.controller.mac = {0x02, 0x54, 0x52, 0x4A, 0x03, 0x1F};

    AppHarness app;
    startOnSerial(app, how);
    app.chooseMenu(MENUBAR_FACTORY);
    app.commit(panels.factory, FACTORY_Lesen);
    saveWindow(PanelWidget(panels.panel), "factory-panel.png");

    // The Info box as the program shows it, captured before it is answered.
    const PopupHandler script = SetPopupHandler([](const PopupRequest &request) {
        // Headless windows have no frame: a sub-window draws the title bar.
        QMdiArea area;
        auto *box = new QMessageBox(QMessageBox::Information, QString::fromStdString(request.title),
                                    QString::fromStdString(request.text), QMessageBox::Ok);
        QMdiSubWindow *window = area.addSubWindow(box, Qt::Dialog);
        window->adjustSize();
        area.resize(window->size());
        area.show();
        window->move(0, 0);
        QApplication::processEvents();
        EXPECT_TRUE(area.grab().save(screenshotPath("info-box.png")));
        return PopupAnswer{};
    });
    app.chooseMenu(MENUBAR_FILE_INFO);
    SetPopupHandler(script);
}
