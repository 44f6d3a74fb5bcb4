#include "app/link_recovery.h"

#include "app/box_report.h"
#include "app/device_info.h"
#include "app/panels.h"
#include "app/uir.h"
#include "device/connection.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "link/proto.h"
#include "platform/popup.h"
#include "platform/runtime.h"
#include "ui/ui.h"

#include <string>
#include <string_view>
#include <utility>

namespace {
constexpr char kLostQuestion[] = "The connection to the controller was lost.\nReconnect as soon as it answers again?";
constexpr char kWaitingSuffix[] = " - waiting for the controller";
// One connection attempt every few ticks: a connect to an unreachable host holds
// the user interface for up to a second, which it must not do on every tick.
constexpr int kReconnectAttempts = 1;
constexpr int kTicksBetweenTries = 5;

struct LinkRecoveryState {
    bool watching = false;     // the program's main window watches its link
    bool waiting = false;      // reconnecting until the controller answers
    bool declined = false;     // the user said no: not asked again until the link is good
    double declinedAt = 0;     // lastTalkTime() when the user said no
    bool exchangeLost = false; // a failed exchange waits for the decision of the next tick
    int ticksToTry = 0;        // ticks left before the next connection attempt
    int stoppedView = 0;       // panel whose live timer ran when the link was lost (0: none)
    bool continuousTest = false; // the test panel's continuous test was on then
    LinkChoice lost;           // the link to open again
};
LinkRecoveryState recovery;

bool askToReconnect()
{
    SuspendTimerCallbacks();
    ResetMouseCursor();
    const bool yes = ConfirmPopup("Warning", kLostQuestion) != 0;
    ResumeTimerCallbacks();
    return yes;
}

bool timerRuns(int panel, int timer)
{
    int enabled = 0;
    return GetCtrlAttribute(panel, timer, ATTR_ENABLED, &enabled) == 0 && enabled != 0;
}

int timerOf(int panel) { return panel == panels.test ? int(TEST_TIMER) : int(MEAS_TIMER); }

// The view that polled when the link was lost; its failed poll stops its timer.
void noteRunningView()
{
    if (timerRuns(panels.meas, MEAS_TIMER)) {
        recovery.stoppedView = panels.meas;
    } else if (timerRuns(panels.test, TEST_TIMER)) {
        recovery.stoppedView = panels.test;
        int on = 0;
        GetCtrlVal(panels.test, TEST_ButtonDauertest, &on);
        recovery.continuousTest = on != 0;
    }
}

bool panelShown(int panel)
{
    int visible = 0;
    return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) == 0 && visible != 0;
}

// The view that was polling goes on polling, unless another view was chosen meanwhile.
void resumeStoppedView()
{
    const int view = std::exchange(recovery.stoppedView, 0);
    const bool continuousTest = std::exchange(recovery.continuousTest, false);
    if (view == 0 || !panelShown(view))
        return;
    SetCtrlAttribute(view, timerOf(view), ATTR_ENABLED, 1);
    if (view == panels.test && continuousTest)
        SetCtrlVal(panels.test, TEST_ButtonDauertest, 1);
}

// The firmware update runs its own course with a controller that may be in its
// boot loader, which answers none of the read-back's requests.
bool firmwareUpdateOpen() { return panelShown(panels.update); }

// Whether the line of the current link, up or not, can be opened again: a network
// link by its server, a serial link by its port number, which stands for the
// device name the user gave (a /dev/serial/by-id name finds the adapter again
// wherever it reappears).
bool linkRecoverable()
{
    const Transport *line = currentLink().transport();
    if (!line)
        return false;
    if (line->kind() == LinkKind::Tcp)
        return !Dive_TcpServer().server.empty();
    return line->kind() == LinkKind::Serial && line->serialPort() > 0;
}

LinkChoice lostLink()
{
    LinkChoice choice;
    const Transport *line = currentLink().transport();
    if (line && line->kind() == LinkKind::Serial) {
        choice.kind = LinkChoice::Serial;
        choice.port = line->serialPort();
    } else {
        choice.server = Dive_TcpServer().server;
        choice.tcpPort = Dive_TcpServer().port;
    }
    return choice;
}

void startWaiting()
{
    recovery.lost = lostLink();
    Connection().close();
    recovery.waiting = true;
    recovery.ticksToTry = 0;
    std::string title;
    GetPanelAttribute(panels.panel, ATTR_TITLE, title);
    SetPanelAttribute(panels.panel, ATTR_TITLE, title + kWaitingSuffix);
}

void stopWaiting()
{
    recovery.waiting = false;
    // Only the suffix of the wait goes: whatever else changed the title meanwhile stays.
    std::string title;
    GetPanelAttribute(panels.panel, ATTR_TITLE, title);
    if (const size_t at = title.rfind(kWaitingSuffix); at != std::string::npos)
        title.erase(at, std::string_view(kWaitingSuffix).size());
    SetPanelAttribute(panels.panel, ATTR_TITLE, title);
}

// Quietly, as a search would: the controller being away is no news.
bool reconnect()
{
    const QuietMode quiet;
    if (recovery.lost.kind == LinkChoice::Serial)
        return Dive_InitRS232(recovery.lost.port, kReconnectAttempts) == 0;
    return Dive_InitTCP(recovery.lost.server.c_str(), recovery.lost.tcpPort, kReconnectAttempts) == 0;
}

void continueWaiting()
{
    // Another way to the controller (Communication settings) ends the wait.
    if (linkOpen()) {
        stopWaiting();
        return;
    }
    if (recovery.ticksToTry-- > 0)
        return;
    recovery.ticksToTry = kTicksBetweenTries - 1;
    if (!reconnect())
        return;
    stopWaiting();
    if (!firmwareUpdateOpen())
        ReadInfoKeepingEdits();
    resumeStoppedView();
}

// The note of a closed connection that is still to come is shown before the question.
void showPendingNotes()
{
    currentLink().processEvents();
}

void decide(bool exchangeLost)
{
    if (askToReconnect()) {
        startWaiting();
        return;
    }
    recovery.declined = true;
    recovery.declinedAt = lastTalkTime();
    recovery.stoppedView = 0;
    recovery.continuousTest = false;
    if (exchangeLost)
        askToExitProgram();
}
}

bool takeOverExchangeFailure(const ExchangeFailure &failure)
{
    if (!recovery.watching)
        return false;
    if (!recovery.waiting) {
        // An answer of any kind, a refusal too, comes from a controller that is there.
        // A line that refused the request is as lost as one nobody answers on.
        const bool unanswered =
            !failure.refused && (failure.result == kProtoNoLinkOrNoStart || failure.result == kProtoWriteFailed);
        if (!unanswered || recovery.declined || QuitRequested() || !linkRecoverable())
            return false;
        recovery.exchangeLost = true;
    }
    if (recovery.stoppedView == 0)
        noteRunningView();
    return true;
}

void startWatchingTheLink() { recovery.watching = true; }

void watchLink()
{
    if (recovery.waiting) {
        continueWaiting();
        return;
    }
    showPendingNotes();
    const bool closedByPeer = currentLink().takeClosedByPeer();
    const bool exchangeLost = std::exchange(recovery.exchangeLost, false);
    if (!closedByPeer && !exchangeLost) {
        // An exchange that went through since the no: the link is good again.
        if (lastTalkTime() > recovery.declinedAt)
            recovery.declined = false;
        return;
    }
    if (recovery.declined || QuitRequested() || !linkRecoverable())
        return;
    decide(exchangeLost);
}

void endLinkRecovery()
{
    if (recovery.waiting)
        stopWaiting();
    recovery = LinkRecoveryState{.watching = recovery.watching};
}

void resetLinkRecovery() { recovery = LinkRecoveryState{}; }
