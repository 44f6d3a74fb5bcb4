/*
 * Refills a list control from openableComPorts(); the placeholder item is not counted, so a return
 * of 0 means no port was found.
 */
#include "app/com_port_list.h"

#include "device/serial_link.h"
#include "ui/ui.h"

#include <string>

int buildComPortList(int panel, int control)
{
    ClearListCtrl(panel, control);
    const std::vector<int> ports = openableComPorts();
    for (int port : ports)
        InsertListItem(panel, control, -1, "COM" + std::to_string(port), port);
    if (ports.empty())
        InsertListItem(panel, control, -1, "not found", 0);
    return int(ports.size());
}
