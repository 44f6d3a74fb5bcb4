#include "app/link_recovery.h"

#include "app/controller_probe.h"
#include "app/current_link.h"
#include "app/device_info.h"
#include "app/panels.h"
#include "app/paused_timer.h"
#include "app/uir.h"
#include "device/connection.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "link/proto.h"
#include "platform/rs232.h"
#include "ui/runtime.h"
#include "platform/serial_ports.h"
#include "ui/ui.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {
constexpr char kWaitingSuffix[] = " - waiting for the controller";
constexpr char kClosedByController[] =
    "The controller closed the connection: another program may be using it. "
    "Connect again in Communication settings.";
// The probe has just been answered: one identity request is enough.
constexpr int kReopenProbes = 1;

struct LinkRecoveryState {
    bool watching = false;       // the program's main window watches its link
    bool waiting = false;        // the link is closed until the controller answers again
    bool closeAsked = false;     // the exit question after the controller closed the link was answered
    int stoppedView = 0;         // panel whose live timer ran when the link was lost (0: none)
    bool continuousTest = false; // the test panel's continuous test was on then
    ProbeTarget lost;            // the link to open again
    std::unique_ptr<ControllerProbe> probe;
    // The serial link's adapter as last seen: its port, device and stable name.
    int adapterPort = 0;
    std::string adapterDevice;
    std::string stableName;
};
LinkRecoveryState recovery;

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
    // Behind an open pop-up the view stays still: the pop-up starts its timer as it closes.
    if (panelShown(panels.comset) || panelShown(panels.update))
        pausedTimerPanel = view;
    else
        SetCtrlAttribute(view, timerOf(view), ATTR_ENABLED, 1);
    if (view == panels.test && continuousTest)
        SetCtrlVal(panels.test, TEST_ButtonDauertest, 1);
}

// The firmware update runs its own course with a controller that may be in its
// boot loader, which answers none of the read-back's requests.
bool firmwareUpdateOpen() { return panelShown(panels.update); }

// An adapter that is pulled out takes its stable name with it: the name is noted
// while it is there, so that the adapter is found again under another tty.
void noteAdapter(int port)
{
    const std::string device = SerialDeviceForPort(port);
    if (port == recovery.adapterPort && device == recovery.adapterDevice)
        return;
    recovery.adapterPort = port;
    recovery.adapterDevice = device;
    recovery.stableName = device.empty() ? std::string() : DescribeSerialDevices({device}).front().stableName;
}

ProbeTarget lostTarget(const Transport &line)
{
    ProbeTarget target;
    if (line.kind() == LinkKind::Serial) {
        target.choice.kind = LinkChoice::Serial;
        target.choice.port = line.serialPort();
        noteAdapter(target.choice.port);
        target.device = recovery.stableName.empty() ? recovery.adapterDevice : recovery.stableName;
    } else {
        target.choice.kind = LinkChoice::Tcp;
        target.choice.server = Dive_TcpServer().server;
        target.choice.tcpPort = Dive_TcpServer().port;
    }
    return target;
}

bool canBeOpenedAgain(const ProbeTarget &target)
{
    if (target.choice.kind == LinkChoice::Serial)
        return target.choice.port > 0 && !target.device.empty();
    return !target.choice.server.empty();
}

void startWaiting(ProbeTarget target)
{
    noteRunningView();
    Connection(currentLink()).close();
    recovery.waiting = true;
    recovery.lost = std::move(target);
    recovery.probe = std::make_unique<ControllerProbe>(recovery.lost);
    std::string title;
    GetPanelAttribute(panels.panel, ATTR_TITLE, title);
    SetPanelAttribute(panels.panel, ATTR_TITLE, title + kWaitingSuffix);
}

void stopWaiting()
{
    recovery.probe.reset();
    recovery.waiting = false;
    // Only the suffix of the wait goes: whatever else changed the title meanwhile stays.
    std::string title;
    GetPanelAttribute(panels.panel, ATTR_TITLE, title);
    if (const size_t at = title.rfind(kWaitingSuffix); at != std::string::npos)
        title.erase(at, std::string_view(kWaitingSuffix).size());
    SetPanelAttribute(panels.panel, ATTR_TITLE, title);
}

// The controller has just answered the probe: opening the link is quick. Quiet,
// as a search is: should it be gone again, the probe simply goes on.
bool openAgain()
{
    Link &link = currentLink();
    const QuietMode quiet(link);
    const OpeningLink opening(link);
    const LinkChoice &choice = recovery.lost.choice;
    if (choice.kind == LinkChoice::Serial)
        return Dive_InitRS232Device(recovery.lost.device, kReopenProbes, choice.port) == 0;
    return Dive_InitTCP(choice.server.c_str(), choice.tcpPort, kReopenProbes) == 0;
}

void continueWaiting()
{
    // Another way to the controller was opened meanwhile.
    if (linkOpen()) {
        endLinkRecovery();
        return;
    }
    if (!recovery.probe->answered())
        return;
    recovery.probe.reset();
    if (!openAgain()) {
        recovery.probe = std::make_unique<ControllerProbe>(recovery.lost);
        return;
    }
    stopWaiting();
    if (!firmwareUpdateOpen())
        ReadInfoKeepingEdits();
    resumeStoppedView();
}
}

void startWatchingTheLink() { recovery.watching = true; }

void exitQuestionDeclined(const ExchangeFailure &failure)
{
    const Link &link = currentLink();
    // A controller that closed the connection itself may be serving another program:
    // it is not taken back, and the user, asked once, is not asked again.
    if (link.closedByPeer()) {
        recovery.closeAsked = true;
        return;
    }
    // A probe of a link being opened, or a controller that answered, even with a
    // refusal, is no controller that went away.
    // A line that refused the request is as lost as one nobody answers on.
    const bool unanswered = failure.result == kProtoNoLinkOrNoStart || failure.result == kProtoWriteFailed;
    if (!recovery.watching || recovery.waiting || failure.opening || failure.refused || !unanswered ||
        QuitRequested())
        return;
    const Transport *line = link.transport();
    if (!line)
        return;
    ProbeTarget target = lostTarget(*line);
    if (canBeOpenedAgain(target))
        startWaiting(std::move(target));
}

bool linkFailuresAreNoNews()
{
    return recovery.waiting || (recovery.closeAsked && currentLink().closedByPeer() && !linkOpen());
}

bool waitingForTheController() { return recovery.waiting; }

void noteConnectionClosedByController()
{
    InsertTextBoxLine(panels.panel, PANEL_TEXTBOX, -1, kClosedByController);
    InsertTextBoxLine(panels.test, TEST_TEXTBOX, -1, kClosedByController);
}

void watchLink()
{
    if (recovery.waiting) {
        continueWaiting();
        return;
    }
    if (const int port = rs232Port(); port != 0)
        noteAdapter(port);
}

void endLinkRecovery()
{
    if (recovery.waiting)
        stopWaiting();
    recovery.probe.reset();
    recovery.stoppedView = 0;
    recovery.continuousTest = false;
    recovery.closeAsked = false;
}

void resetLinkRecovery()
{
    recovery.probe.reset();
    recovery = LinkRecoveryState{};
}
