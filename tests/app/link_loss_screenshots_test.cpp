// Screenshots of a lost link for the documentation, made against the simulator by
// scripts/screenshots.sh: the exit question of the poll that went unanswered, the
// main window while it waits, the window once the controller is back, and the
// note of a controller that closed the connection itself with what the Messages
// box then says. Not part of the test run (see screenshots_test.cpp).

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "doc_screenshots.h"
#include "link/link.h"
#include "online_program.h"
#include "support/sim_faults.h"
#include "ui/ui.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Each box is saved as the program shows it, then answered as Enter answers it.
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
        return PopupAnswer{};
    });
}
}

TEST(DocScreenshots, DISABLED_LinkLossFlow)
{
    AppHarness app;
    Simulator &sim = startOnSerial(app);
    const PopupHandler script = boxesSavedAs({"link-lost-1-question.png"});
    sim.setFaults(silence());
    app.tick(panels.meas, MEAS_TIMER, 5);
    saveMainWindow("link-lost-2-waiting.png");
    sim.setFaults(SimFaults{});
    ASSERT_TRUE(app.waitForLink());
    app.tick(panels.meas, MEAS_TIMER, 20);
    saveMainWindow("link-lost-3-back.png");
    SetPopupHandler(script);
}

TEST(DocScreenshots, DISABLED_LinkClosedByTheController)
{
    AppHarness app;
    startOnTcp(app);
    const PopupHandler script = boxesSavedAs({"link-closed-1-note.png", "link-closed-2-question.png"});
    app.controller().closeTcpConnection();
    app.tick(panels.meas, MEAS_TIMER, 5);
    saveMainWindow("link-closed-3-messages.png");
    SetPopupHandler(script);
}
