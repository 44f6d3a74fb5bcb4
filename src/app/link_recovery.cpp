#include "app/link_recovery.h"

#include "app/device_info.h"
#include "app/panels.h"
#include "device/tcp_transport.h"
#include "link/link.h"
#include "platform/popup.h"
#include "ui/ui.h"

#include <string>
#include <string_view>

namespace {
constexpr char kLostQuestion[] = "The connection to the controller was lost.\nReconnect as soon as it answers again?";
constexpr char kWaitingSuffix[] = " - waiting for the controller";
// One connection attempt every few ticks: a connect to an unreachable host holds
// the user interface for up to a second, which it must not do on every tick.
constexpr int kReconnectAttempts = 1;
constexpr int kTicksBetweenTries = 5;

struct LinkRecoveryState {
    bool waiting = false;   // reconnecting until the controller answers
    bool declined = false;  // the user said no: not asked again until the link is good
    int ticksToTry = 0;     // ticks left before the next connection attempt
    std::string server;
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

void startWaiting()
{
    Dive_CloseTCP();
    recovery.waiting = true;
    recovery.ticksToTry = 0;
    recovery.server = Dive_TcpServer().server;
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
    return Dive_InitTCP(recovery.server.c_str(), kControllerTcpPort, kReconnectAttempts) == 0;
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
    ReadInfo();
}
}

void watchTcpLink(bool keepAliveFailed)
{
    if (recovery.waiting) {
        continueWaiting();
        return;
    }
    const bool closedByPeer = currentLink().takeClosedByPeer();
    const bool lost = keepAliveFailed || closedByPeer;
    if (!lost) {
        if (tcpConnected() == 1)
            recovery.declined = false;
        return;
    }
    if (recovery.declined || QuitRequested() || Dive_TcpServer().server.empty())
        return;
    if (askToReconnect())
        startWaiting();
    else
        recovery.declined = true;
}

void resetLinkRecovery() { recovery = LinkRecoveryState{}; }
