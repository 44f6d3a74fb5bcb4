#pragma once

#include <string>

// The TCP link to the controller (port 4000).
constexpr unsigned kControllerTcpPort = 4000;

// Server and port a link was last opened to by Dive_InitTCP, for opening it again.
struct TcpServerAddress {
    std::string server;
    unsigned port = kControllerTcpPort;
};
