// A controller serves one TCP client at a time and closes the older connection
// when another program connects. The program runs as it does for a user: its own
// event loop, its poll timer and its sockets, nothing pumped by hand. Wherever it
// meets the close (idle between polls, waiting for a reply, at the next request),
// it says so once, asks the exchange's exit question, and never connects again by
// itself.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "link/link.h"
#include "online_program.h"
#include "support/child_process.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {
const std::string kClosedNote =
    "The controller closed the connection: another program may be using it. Connect again in Communication settings.";
const std::vector<std::string> kCloseThenQuestion{"TCP Client|Server has closed connection!",
                                                  "Error|Communication error - EXIT program?"};
constexpr int kReadings = 16;
// How long the program is watched after the exit question for a connection of its own.
constexpr double kQuietAfterwards = 10;
// Bounds of the waits for what must happen anyway.
constexpr double kCloseWithin = 20;
constexpr double kSecondClientWithin = 30;

const char *profileName(Profile profile) { return profile == Profile::V1_15 ? "1_15" : "1_22"; }

// The program polling a controller over TCP from its live view; address is the
// controller's.
void startPolling(AppHarness &app, Profile profile, std::string &address)
{
    app.useProfile(profile);
    app.setRegistryNumber("ComMode", 1);
    app.setRegistryNumber("ComPort", 9);
    address = app.tcpController();
    // The server name on the command line wins over the stored serial port.
    ASSERT_EQ(app.start({address}), 0);
    ASSERT_EQ(tcpConnected(), 1);
    ASSERT_TRUE(app.timerEnabled(panels.meas, MEAS_TIMER));
}

void expectTheCloseToldAndLeftAlone(AppHarness &app)
{
    app.popups.expectMessage("TCP Client", "Server has closed connection!")
        .expectConfirm("Error", "Communication error - EXIT program?", false);
    ASSERT_TRUE(app.runEventLoopUntil([&] { return app.popups.done(); }, kCloseWithin));
    Simulator &sim = app.controller();
    const int connections = sim.tcpConnectionCount();
    app.runEventLoopFor(kQuietAfterwards);
    EXPECT_EQ(sim.tcpConnectionCount(), connections) << "the program connected again by itself";
    EXPECT_EQ(app.popups.shown(), kCloseThenQuestion);
    EXPECT_EQ(tcpConnected(), 0);
    EXPECT_EQ(app.title().find("waiting"), std::string::npos);
    const std::vector<std::string> messages = textBoxLines(panels.panel, PANEL_TEXTBOX);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kClosedNote), 1);
}

class SecondClient : public ::testing::TestWithParam<Profile> {};

// trmctl pressure takes the controller over while the program polls it: every box
// answered with Enter, trmctl gets all its readings.
TEST_P(SecondClient, TakesTheControllerOverAndIsLeftAlone)
{
    AppHarness app;
    std::string address;
    ASSERT_NO_FATAL_FAILURE(startPolling(app, GetParam(), address));
    Simulator &sim = app.controller();

    ChildProcess second;
    second.start(QCoreApplication::applicationDirPath() + "/trmctl",
                 {"pressure", "--count", QString::number(kReadings), "--host",
                  QString::fromStdString(address), "--tcp-port", QString::number(sim.tcpPort())});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_NO_FATAL_FAILURE(expectTheCloseToldAndLeftAlone(app));
    EXPECT_EQ(sim.tcpConnectionCount(), 2) << "the program's and trmctl's";

    ASSERT_TRUE(app.runEventLoopUntil([&] { return second.state() == QProcess::NotRunning; }, kSecondClientWithin));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.readAllStandardOutput().count('\n'), 1 + kReadings) << "the header line and every reading";
    EXPECT_EQ(sim.tcpConnectionCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SecondClient, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return std::string(profileName(info.param)); });

// Where in the program's course the controller's close arrives. A poll is two
// exchanges: pressure, then setpoint.
enum class ClosePoint {
    Idle,         // right after a poll's last reply: met by the event loop between polls
    BeforeWrite,  // right after the pressure reply: the setpoint request goes out after it
    MidWait,      // at the pressure request, unanswered: met while the reply is waited for
};

struct CloseCase {
    const char *name;
    ClosePoint point;
    Profile profile;
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

// The controller's faults that close its connection at that point of the next poll.
SimFaults closingAt(ClosePoint point, int requestsSoFar)
{
    SimFaults faults;
    switch (point) {
    case ClosePoint::Idle: faults.closeTcpAfter = requestsSoFar + 2; break;
    case ClosePoint::BeforeWrite: faults.closeTcpAfter = requestsSoFar + 1; break;
    case ClosePoint::MidWait: faults.closeTcpAt = requestsSoFar + 1; break;
    }
    return faults;
}

class ControllerCloses : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ControllerCloses, IsToldOnceThenAskedAndNeverConnectedAgain)
{
    AppHarness app;
    std::string address;
    ASSERT_NO_FATAL_FAILURE(startPolling(app, GetParam().profile, address));
    Simulator &sim = app.controller();
    // Every request of the start-up was answered on the one connection.
    sim.setFaults(closingAt(GetParam().point, sim.requestCount()));
    ASSERT_NO_FATAL_FAILURE(expectTheCloseToldAndLeftAlone(app));
    EXPECT_EQ(sim.tcpConnectionCount(), 1);
}

const CloseCase kCloseCases[] = {
    {"Idle_1_22", ClosePoint::Idle, Profile::V1_22},
    {"Idle_1_15", ClosePoint::Idle, Profile::V1_15},
    {"BeforeWrite_1_22", ClosePoint::BeforeWrite, Profile::V1_22},
    {"BeforeWrite_1_15", ClosePoint::BeforeWrite, Profile::V1_15},
    {"MidWait_1_22", ClosePoint::MidWait, Profile::V1_22},
    {"MidWait_1_15", ClosePoint::MidWait, Profile::V1_15},
};

INSTANTIATE_TEST_SUITE_P(Points, ControllerCloses, ::testing::ValuesIn(kCloseCases),
                         [](const auto &info) { return std::string(info.param.name); });
}
