#include "app/com_settings.h"

#include "app/current_link.h"
#include "app/device_info.h"
#include "app/link_recovery.h"
#include "app/main_window.h"
#include "app/panels.h"
#include "app/paused_timer.h"
#include "app/typed_input.h"
#include "app/uir.h"
#include "device/discovery.h"
#include "device/connection.h"
#include "device/messages.h"
#include "device/serial_open.h"
#include "platform/serial_ports.h"
#include "platform/text.h"
#include "ui/ui.h"

#include <optional>
#include <string>

namespace {
// A controller the search found is listed as its address and its reply text.
constexpr char kFoundItemSeparator[] = ": ";

std::string portLabel(const SerialPortEntry &port)
{
    const std::string number = "COM" + std::to_string(port.number);
    std::string label = number;
    // On Windows the device is the number itself.
    if (port.device != "\\\\.\\" + number)
        label += "  " + port.device;
    if (!port.description.empty())
        label += "  - " + port.description;
    return label;
}

// The item of comPort that stands for port, added when the list lacks it.
void selectPort(int port, const std::string &device)
{
    if (SetCtrlVal(panels.comset, COMSET_comPort, port) == 0)
        return;
    InsertListItem(panels.comset, COMSET_comPort, -1, portLabel({port, device, {}}), port);
    SetCtrlVal(panels.comset, COMSET_comPort, port);
}

// A device path typed for the serial link gets its number, which then stands in
// comPort. False when it gets none: the user meant that device, not the listed one.
bool takeTypedDevice()
{
    std::string device;
    GetCtrlVal(panels.comset, COMSET_comDevice, device);
    if (device.empty())
        return true;
    const int port = AssignSerialDevice(device);
    if (port == 0) {
        Fehler("No port number could be given to " + device + ".");
        return false;
    }
    selectPort(port, device);
    SetCtrlVal(panels.comset, COMSET_comDevice, std::string());
    return true;
}

// What IP / Name holds, typed or picked: a controller the search found is listed as
// "address: reply", of which the address counts; anything else counts as typed,
// so that an address with a port ("host:4001") stays whole.
std::string chosenServer()
{
    std::string text;
    GetCtrlVal(panels.comset, COMSET_serverIP, text);
    text = text.substr(0, text.find(kFoundItemSeparator));
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void enterOfflineMode()
{
    Connection(currentLink()).enterOffline();
    showOfflineInTitle(true);
}

// The registry keeps only what can be used again: a server name that is none is
// not stored (with the serial link chosen, only its port and the kind are).
bool storeChoice(const LinkChoice &choice, bool serverUsable)
{
    return serverUsable ? Connection::store(choice) : Connection::storeKind(choice);
}
}

void fillComPortList()
{
    ClearListCtrl(panels.comset, COMSET_comPort);
    const std::vector<SerialPortEntry> ports = listSerialPorts(rs232Port());
    for (const SerialPortEntry &port : ports)
        InsertListItem(panels.comset, COMSET_comPort, -1, portLabel(port), port.number);
    if (ports.empty())
        InsertListItem(panels.comset, COMSET_comPort, -1, "not found", 0);
}

void MenuCommunicationCallback(int, int, void *, int)
{
    pauseLiveTimers();
    const std::optional<int> storedPort = Connection::storedPort();
    fillComPortList();
    if (storedPort)
        SetCtrlVal(panels.comset, COMSET_comPort, *storedPort);
    InstallPopup(panels.comset);
}

int ComSearchCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    SetWaitCursor(1);
    UdpDeviceList found{};
    Dive_SearchUdp(found);
    ClearListCtrl(panels.comset, COMSET_serverIP);
    for (int i = 0; i < found.count; ++i)
        InsertListItem(panels.comset, COMSET_serverIP, -1,
                       std::string(found.addr[i]) + kFoundItemSeparator + Latin1ToUtf8(found.name[i]), i);
    if (found.count == 0)
        InsertListItem(panels.comset, COMSET_serverIP, -1, kNothingFound, 0);
    SetWaitCursor(0);
    return 0;
}

int ComConnectCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    LinkChoice choice;
    GetCtrlVal(panels.comset, COMSET_comMode, &choice.kind);
    choice.server = chosenServer();
    const std::optional<std::string> serverProblem = serverNameProblem(choice.server);
    // Nothing is stored or closed: the pop-up stays open for another try.
    if (choice.kind == LinkChoice::Tcp && serverProblem) {
        Fehler(*serverProblem + "\nNothing was stored.");
        return 0;
    }
    if (choice.kind == LinkChoice::Serial && !takeTypedDevice())
        return 0;
    stopLiveTimers();
    endLinkRecovery();
    GetCtrlVal(panels.comset, COMSET_comPort, &choice.port);
    if (!storeChoice(choice, !serverProblem))
        Fehler("Write COM settings failed!");
    RemovePopup(panels.comset);
    Connection connection(currentLink());
    connection.close();
    if (connection.open(choice) != 0) {
        enterOfflineMode();
        restartPausedTimer();
        return 0;
    }
    showOfflineInTitle(false);
    const bool readBack = ReadInfo() == 0;
    restartPausedTimer();
    // As at the start: the read-back decides whether the live view polls.
    if (readBack)
        startLiveViewIfShown();
    return 0;
}

int ComCloseCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    stopLiveTimers();
    endLinkRecovery();
    RemovePopup(panels.comset);
    Connection(currentLink()).close();
    return 0;
}

int ComPanelCallback(int, int event, void *, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    RemovePopup(panels.comset);
    restartPausedTimer();
    return 0;
}
