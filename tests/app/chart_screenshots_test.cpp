// Screenshots of the chart that reads vacuum and of the status line for the
// documentation, made against the simulator by scripts/screenshots.sh (disabled in
// the test run, like the other DocScreenshots).

#include "app/panels.h"
#include "app/run_recording.h"
#include "app/uir.h"
#include "device/commands.h"
#include "online_program.h"
#include "ui/strip_chart_widget.h"
#include "ui/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace {
QString docPath(const char *name)
{
    const QString dir = qEnvironmentVariable("TRM440_SCREENSHOT_DIR", QStringLiteral("."));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QString::fromLatin1(name));
}

void saveMain(const char *name)
{
    QWidget *window = PanelWidget(panels.panel)->window();
    window->resize(window->sizeHint().expandedTo(QSize(1000, 680)));
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(window->grab().save(docPath(name)));
}

// Two minutes of a pump-down from atmosphere to a few mbar, polled as the live view polls.
void pumpDown(AppHarness &app, Simulator &sim)
{
    for (int poll = 0; poll < 200; ++poll) {
        const float mbar = float(3 + 1010 * std::exp(-poll / 18.0));
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &mbar, 4);
        sim.setReplyOverride(kCmdReadPressure, bytes);
        app.tick(panels.meas, MEAS_TIMER, 5);
    }
}

OnlineStart printingTo(const std::string &pdf)
{
    OnlineStart how;
    how.siteConfig += "[print]\nCurvePdfFile=" + pdf + "\n";
    return how;
}
}

// The log axis during a pump-down, the readout over a point in the low decades.
TEST(DocScreenshots, DISABLED_LogAxisPumpDown)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    qobject_cast<QCheckBox *>(ControlWidget(panels.meas, MEAS_logScale))->click();
    pumpDown(app, sim);
    saveMain("live-view-log-axis.png");
    auto *chart = qobject_cast<StripChart *>(ControlWidget(panels.meas, MEAS_STRIPCHART));
    const QPointF at(chart->xAxis->coordToPixel(60), chart->yAxis->coordToPixel(10));
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
    chart->replot();
    saveMain("live-view-log-axis.png");
}

// The status line while a run is recorded.
TEST(DocScreenshots, DISABLED_StatusLineRecording)
{
    QTemporaryDir dir;
    AppHarness app;
    app.setRegistryText(kRecordFolderValue, dir.path().toStdString());
    Simulator &sim = startOnSerial(app);
    sim.setReplyOverride(kCmdReadSystemState, {2});
    app.chooseMenu(MENUBAR_RECORD_START);
    pumpDown(app, sim);
    app.tick(panels.panel, PANEL_TIMER);
    saveMain("status-line-recording.png");
}

// A printed curve with its header, the PDF rendered as a picture.
TEST(DocScreenshots, DISABLED_PrintedCurveWithHeader)
{
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("curve.pdf").toStdString();
    AppHarness app;
    Simulator &sim = startOnSerial(app, printingTo(pdf));
    qobject_cast<QCheckBox *>(ControlWidget(panels.meas, MEAS_logScale))->click();
    pumpDown(app, sim);
    app.popups.expectMessage("Message", "The curve was printed to the PDF file:\n" + pdf);
    app.chooseMenu(MENUBAR_FILE_CURVEPRINT);
    app.popups.verify();
    const QString png = docPath("curve-print");
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                 QStringLiteral("-singlefile"), QString::fromStdString(pdf), png}),
              0);
}
