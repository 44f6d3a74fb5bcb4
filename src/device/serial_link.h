#pragma once

#include <vector>

// The serial link to the controller: opening and probing a port, closing it,
// and listing the ports that can be opened.

// Opens port (1..250, or 0 to search ports 1..19 for a controller) at 38400 8N1
// and probes the controller; the identity request is tried up to probes times
// first on a port given by number. 0 = link ready (rs232Port is the open port);
// -1 = port number outside 0..250; -2 = the search found no controller; -3 = the
// port could not be opened; 1 = the final version probe failed. On every failure
// the port is closed and rs232Port is 0.
int Dive_InitRS232(int port, int probes);
// Closes the serial link, if one is open. Returns 0.
int Dive_CloseRS232();
// Reports the last serial operation's error with Fehler and returns 1; 0 when it succeeded.
int com_err_test();
// The ports 1..255 that can be opened, in ascending order. The port of the open
// link is listed without being touched.
std::vector<int> openableComPorts();
