// Screenshots of a lost link for the documentation, made against the simulator by
// scripts/screenshots.sh: the note that the controller closed the connection, the
// one question that follows, the main window while it waits, and the window once
// the controller is back. Not part of the test run (see screenshots_test.cpp).

#include "app/panels.h"
#include "app/uir.h"
#include "link/link.h"
#include "online_program.h"
#include "ui/ui.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
QString screenshotPath(const std::string &name)
{
    const QString dir = qEnvironmentVariable("TRM440_SCREENSHOT_DIR", QStringLiteral("."));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QString::fromStdString(name));
}

// Headless windows have no frame: a sub-window draws the title bar around the widget.
void saveFramed(QWidget *widget, const QString &title, const std::string &name)
{
    QMdiArea area;
    QMdiSubWindow *window = area.addSubWindow(widget, Qt::Dialog);
    window->setWindowTitle(title);
    window->adjustSize();
    area.resize(window->size());
    area.show();
    window->move(0, 0);
    QApplication::processEvents();
    EXPECT_TRUE(area.grab().save(screenshotPath(name)));
}

void saveMainWindow(const std::string &name)
{
    QWidget *window = PanelWidget(panels.panel)->window();
    window->resize(window->sizeHint().expandedTo(QSize(900, 640)));
    window->show();
    QApplication::processEvents();
    auto *picture = new QLabel;
    picture->setPixmap(window->grab());
    saveFramed(picture, window->windowTitle(), name);
}

// Each box is saved as the program shows it, then answered yes.
PopupHandler boxesSavedAs(std::vector<std::string> names)
{
    return SetPopupHandler([names, next = size_t(0)](const PopupRequest &request) mutable {
        const bool question = request.kind == PopupKind::Confirm;
        auto *box = new QMessageBox(question ? QMessageBox::Question : QMessageBox::Warning,
                                    QString::fromStdString(request.title), QString::fromStdString(request.text),
                                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
        if (question)
            box->setDefaultButton(QMessageBox::No);
        if (next < names.size())
            saveFramed(box, QString::fromStdString(request.title), names[next++]);
        PopupAnswer answer;
        answer.result = 1;
        return answer;
    });
}
}

TEST(DocScreenshots, DISABLED_LinkLossFlow)
{
    AppHarness app;
    startOnTcp(app);
    Simulator &sim = app.controller();
    const PopupHandler script = boxesSavedAs({"link-lost-1-closed.png", "link-lost-2-question.png"});
    sim.stop();
    app.tick(panels.meas, MEAS_TIMER, 5);
    app.tick(panels.panel, PANEL_TIMER);
    saveMainWindow("link-lost-3-waiting.png");
    ASSERT_TRUE(sim.start()) << sim.error();
    for (int i = 0; i < 6 && tcpConnected() != 1; ++i)
        app.tick(panels.panel, PANEL_TIMER);
    app.tick(panels.meas, MEAS_TIMER, 20);
    saveMainWindow("link-lost-4-back.png");
    SetPopupHandler(script);
}
