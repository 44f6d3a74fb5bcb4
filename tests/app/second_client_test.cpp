// A controller serves one TCP client at a time: what the program shows when a
// second program connects to the same controller, and that it leaves it alone.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "link/link.h"
#include "online_program.h"
#include "platform/clock.h"
#include "support/child_process.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
const std::string kClosedNote =
    "The controller closed the connection: another program may be using it. Connect again in Communication settings.";
constexpr int kReadings = 40;
}

// trmctl pressure takes the controller over while the program polls it. The program
// says so (every box answered with Enter), does not connect again by itself, and
// trmctl finishes with every reading.
TEST(SecondClient, TakesTheControllerOverAndIsLeftAlone)
{
    for (const Profile profile : {Profile::V1_22, Profile::V1_15}) {
        SCOPED_TRACE(profile == Profile::V1_22 ? "1.22" : "1.15");
        AppHarness app;
        app.useProfile(profile);
        app.setRegistryNumber("ComMode", 1);
        app.setRegistryNumber("ComPort", 9);
        const std::string address = app.tcpController();
        Simulator &sim = app.controller();
        ASSERT_EQ(app.start({address}), 0);
        ASSERT_EQ(tcpConnected(), 1);

        ChildProcess second;
        second.start(QCoreApplication::applicationDirPath() + "/trmctl",
                     {"pressure", "--interval", "0.1", "--count", QString::number(kReadings), "--host",
                      QString::fromStdString(address), "--tcp-port", QString::number(sim.tcpPort())});
        ASSERT_TRUE(second.waitForStarted(5000));
        const double start = Timer();
        while (sim.tcpConnectionCount() < 2 && Timer() - start < 10)
            Delay(0.01);
        ASSERT_EQ(sim.tcpConnectionCount(), 2);

        // The program learns it at its next poll.
        app.popups.expectMessage("TCP Client", "Server has closed connection!")
            .expectConfirm("Error", "Communication error - EXIT program?", false);
        app.tick(panels.meas, MEAS_TIMER, 5);
        app.popups.verify();
        // The program goes on ticking while trmctl reads.
        while (second.state() != QProcess::NotRunning && Timer() - start < 20) {
            app.tick(panels.panel, PANEL_TIMER);
            app.tick(panels.meas, MEAS_TIMER, 5);
            second.waitForFinished(200);
        }
        ASSERT_EQ(second.state(), QProcess::NotRunning);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(second.readAllStandardOutput().count('\n'), 1 + kReadings);
        EXPECT_EQ(sim.tcpConnectionCount(), 2) << "the program did not connect again";
        EXPECT_EQ(tcpConnected(), 0);
        EXPECT_EQ(app.title().find("waiting"), std::string::npos);
        const std::vector<std::string> messages = textBoxLines(panels.panel, PANEL_TEXTBOX);
        EXPECT_NE(std::find(messages.begin(), messages.end(), kClosedNote), messages.end());
    }
}
