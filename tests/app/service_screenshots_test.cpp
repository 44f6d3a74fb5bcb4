// Screenshots of the calibration panel and the service test panel for the
// documentation, made against the simulator by scripts/screenshots.sh (disabled in
// the test run, like the other DocScreenshots).

#include "app/panels.h"
#include "app/uir.h"
#include "device/run_record.h"
#include "online_program.h"
#include "ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

namespace {
QString servicePath(const char *name)
{
    const QString dir = qEnvironmentVariable("TRM440_SCREENSHOT_DIR", QStringLiteral("."));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QString::fromLatin1(name));
}

void saveServiceView(const char *name)
{
    QWidget *window = PanelWidget(panels.panel)->window();
    window->resize(window->sizeHint().expandedTo(QSize(900, 640)));
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(window->grab().save(servicePath(name)));
}
}

TEST(DocScreenshots, DISABLED_CalibrationPanel)
{
    AppHarness app;
    startOnSerial(app);
    app.chooseMenu(MENUBAR_CALIBRATE);
    app.commit(panels.cal, CAL_calFactory);
    SetCtrlVal(panels.cal, CAL_Druck, std::string("1013"));
    saveServiceView("calibration.png");
}

// A pump-down curve saved earlier, loaded back into the live view.
TEST(DocScreenshots, DISABLED_LoadedCurve)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("pump-down.lst");
    QFile curve(file);
    ASSERT_TRUE(curve.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&curve);
    out << "TRM217  15.12.26; 10:00:0\nPressure unit: mbar\nScale: 1100 1 2\nIndex\tvalue\n";
    for (int i = 0; i < 110; ++i)
        out << qSetFieldWidth(4) << i << qSetFieldWidth(0) << '\t' << qSetFieldWidth(4)
            << int(10 + 1003 * std::exp(-i / 12.0)) << qSetFieldWidth(0) << '\n';
    curve.close();

    AppHarness app;
    startOnSerial(app);
    app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
    app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED,
                      file.toStdString());
    app.chooseMenu(MENUBAR_FILE_ITEM1);
    saveServiceView("live-view-loaded.png");
}

// A recorded night: a pump-down, a vent after five hours and a second pump-down,
// 57,600 polls (eight hours) shown whole, reduced to the memory.
TEST(DocScreenshots, DISABLED_RecordedRun)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("COM7_2026-12-14_22-00-00.csv").toStdString();
    {
        // Written as the recorder writes it, with the times of a real night.
        QFile run(QString::fromStdString(file));
        ASSERT_TRUE(run.open(QIODevice::WriteOnly));
        QTextStream out(&run);
        out << kRunRecordTag << "; controller COM7; started 2026-12-14T22:00:00.000+01:00\n"
            << kRunRecordColumns << "\n";
        for (int poll = 0; poll < 57600; ++poll) {
            const int since = poll < 36000 ? poll : poll - 36000;
            const double pressure = 12 + 1001 * std::exp(-since / 2500.0) + 4 * std::sin(poll / 300.0);
            out << "t," << QString::number(poll * 0.5, 'f', 3) << ',' << QString::number(pressure, 'f', 2)
                << ",10.00,2,1,\n";
            if (poll == 36000)
                out << "t," << QString::number(poll * 0.5, 'f', 3) << ",,,,,vent open\n";
        }
    }
    AppHarness app;
    startOnSerial(app);
    SetCtrlVal(panels.meas, MEAS_druckanz, 1100);
    app.commit(panels.meas, MEAS_druckanz);
    app.popups.expectConfirm("ONLINE mode", "STOP online graph?", true);
    app.popups.expect(PopupKind::FileSelect, "Load memory values", "*.lst", VAL_EXISTING_FILE_SELECTED, file);
    app.chooseMenu(MENUBAR_FILE_ITEM1);
    saveServiceView("live-view-recorded-run.png");
}

TEST(DocScreenshots, DISABLED_TestPanel)
{
    AppHarness app;
    OnlineStart how;
    how.testMode = true;
    how.controller.inputs = 1;
    startOnSerial(app, how);
    SetCtrlVal(panels.test, TEST_AusgBit0, 1);
    SetCtrlVal(panels.test, TEST_AusgBit2, 1);
    app.commit(panels.test, TEST_ButtonAusgang);
    app.commit(panels.test, TEST_Lesen);
    saveServiceView("test-panel.png");
}
