// Screenshots of a lost link for the documentation, made against the simulator by
// scripts/screenshots.sh: the note that the controller closed the connection, the
// one question that follows, the main window while it waits, and the window once
// the controller is back. Not part of the test run (see screenshots_test.cpp).

#include "app/panels.h"
#include "app/uir.h"
#include "doc_screenshots.h"
#include "link/link.h"
#include "online_program.h"
#include "ui/ui.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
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
