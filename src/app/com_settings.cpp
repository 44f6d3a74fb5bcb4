#include "app/com_settings.h"

#include "app/device_info.h"
#include "app/link_recovery.h"
#include "app/panels.h"
#include "app/paused_timer.h"
#include "app/uir.h"
#include "device/discovery.h"
#include "device/connection.h"
#include "device/messages.h"
#include "device/serial_link.h"
#include "platform/serial_ports.h"
#include "ui/ui.h"

#include <optional>
#include <string>

namespace {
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

// The server part of the chosen serverIP item: a found controller's address, before
// ": " and its answer; any other label whole, so "NAME:PORT" keeps its port.
std::string chosenServer()
{
    int index = -1;
    std::string label;
    if (GetCtrlIndex(panels.comset, COMSET_serverIP, &index) != 0 ||
        GetLabelFromIndex(panels.comset, COMSET_serverIP, index, label) != 0)
        return {};
    return label.substr(0, label.find(": "));
}

void enterOfflineMode()
{
    Connection().enterOffline();
    std::string title;
    GetPanelAttribute(panels.panel, ATTR_TITLE, title);
    SetPanelAttribute(panels.panel, ATTR_TITLE, title + Connection::kOfflineSuffix);
}
}

void fillComPortList()
{
    ClearListCtrl(panels.comset, COMSET_comPort);
    const std::vector<SerialPortEntry> ports = listSerialPorts();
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
                       std::string(found.addr[i]) + ": " + found.name[i], i);
    if (found.count == 0)
        InsertListItem(panels.comset, COMSET_serverIP, -1, "not found", 0);
    SetWaitCursor(0);
    return 0;
}

int ComConnectCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    LinkChoice choice;
    GetCtrlVal(panels.comset, COMSET_comMode, &choice.kind);
    // Nothing is stored or closed: the pop-up stays open for another path.
    if (choice.kind == LinkChoice::Serial && !takeTypedDevice())
        return 0;
    stopLiveTimers();
    endLinkRecovery();
    GetCtrlVal(panels.comset, COMSET_comPort, &choice.port);
    choice.server = chosenServer();
    if (!Connection::store(choice))
        Fehler("Write COM settings failed!");
    RemovePopup(panels.comset);
    Connection connection;
    connection.close();
    if (connection.open(choice) != 0)
        enterOfflineMode();
    else
        ReadInfo();
    restartPausedTimer();
    return 0;
}

int ComCloseCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    stopLiveTimers();
    endLinkRecovery();
    RemovePopup(panels.comset);
    Connection().close();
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
