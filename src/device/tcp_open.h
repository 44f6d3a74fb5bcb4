#pragma once

#include <string>

// The TCP link to the controller (port 4000).

constexpr unsigned kControllerTcpPort = 4000;

// Connects to server:port with up to attempts tries; a server written "NAME:PORT"
// or "[IPv6]:PORT" brings its own port (clamped to 1..60) and asks
// for the controller's identity. 0 = link ready; -1 = no connection;
// -2 = connected but not answered (the connection is closed again).
// With a pause (seconds), each failed try but the last lasts at least that long.
int Dive_InitTCP(const char *server, unsigned port, int attempts, double pause = 0);
// Server and port the current link was last opened to by Dive_InitTCP, for opening it again.
struct TcpServerAddress {
    std::string server;
    unsigned port = kControllerTcpPort;
};
TcpServerAddress Dive_TcpServer();

// Closes the TCP link if it is up.
void Dive_CloseTCP();
