/*
 * Asks an open link for its own target and otherwise uses the startup choice; serial port 3 reads
 * COM3, a server by name.
 */
#include "app/controller_name.h"

#include "app/current_link.h"
#include "app/startup.h"
#include "device/connection.h"
#include "link/link.h"

std::string controllerName()
{
    if (!linkOpen())
        return startup.linkKind == 1 ? "COM" + std::to_string(startup.startPort) : startup.serverName;
    const LinkChoice link = Connection(currentLink()).current();
    return link.kind == LinkChoice::Serial ? "COM" + std::to_string(link.port) : link.server;
}
