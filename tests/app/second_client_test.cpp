// A controller serves one TCP client at a time: what the program shows when a
// second program connects to the same controller.

#include "app/panels.h"
#include "app/uir.h"
#include "link/link.h"
#include "support/app_harness.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

TEST(SecondClient, TakesTheConnectionOverAndTheProgramSaysSo)
{
    AppHarness app;
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 9);
    const std::string address = app.tcpController();
    ASSERT_EQ(app.start({address}), 0);
    ASSERT_EQ(tcpConnected(), 1);

    QProcess second;
    second.start(QCoreApplication::applicationDirPath() + "/trmctl",
                 {"info", "--host", QString::fromStdString(address), "--tcp-port",
                  QString::number(app.controller().tcpPort())});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The program learns it at its next exchange; it asks before it takes the
    // controller back, and No leaves the other program its connection (then the
    // exit question of the failed exchange follows).
    app.popups.expectMessage("TCP Client", "Server has closed connection!")
        .expectConfirm("Warning", "The connection to the controller was lost.\nReconnect as soon as it answers again?",
                       false)
        .expectConfirm("Error", "Communication error - EXIT program?", false);
    app.tick(panels.meas, MEAS_TIMER, 5);
    app.tick(panels.panel, PANEL_TIMER, 2);
    app.popups.verify();
    EXPECT_EQ(tcpConnected(), 0);
    EXPECT_EQ(app.controller().tcpConnectionCount(), 2);
}
