#pragma once

#include "platform/rs232.h"

#include <string>
#include <vector>

// The serial link to the controller: opening and probing a port, closing it,
// and listing the ports that can be opened.

// Opens port (1..250, or 0 to search for a controller) at 38400 8N1
// and probes the controller; the identity request is tried up to probes times
// first on a port given by number. 0 = link ready (rs232Port is the open port);
// -1 = port number outside 0..250; -2 = the search found no controller; -3 = the
// port could not be opened; 1 = the final version probe failed. On every failure
// the port is closed and rs232Port is 0.
// The search tries ports 1..19, then the USB and ACM adapters present under the
// numbers from 20 on: where ports 1..19 are the built-in ones (/dev/ttyS*), an
// adapter is never among them.
int Dive_InitRS232(int port, int probes);
// The same for the device at path (38400 8N1, probed as a port given by number):
// 0, -3 or 1 as above. The line goes by port number port (1..250), whatever device
// that number stands for otherwise; links opened by path side by side never touch
// each other.
int Dive_InitRS232Device(const std::string &device, int probes, int port = 1);
// Opens line as port at 38400 8N1, without probing; device empty = what the number
// stands for. 0 or the platform's error (SerialPort::OpenComConfig).
int openLinePort(SerialPort &line, int port, const std::string &device = {});
// Closes the serial link, if one is open. Returns 0.
int Dive_CloseRS232();
// Reports the error of port's last operation with Fehler and returns 1; 0 when it succeeded.
// A failed open is explained in plain words on a line of its own below "COM-Error: ...".
int com_err_test(const SerialPort &port);

// A port of the list: its number, the device it stands for and what that is.
struct SerialPortEntry {
    int number = 0;
    std::string device;       // the device path ("\\.\COM3" on Windows)
    std::string description;  // maker and product, stable name; why it cannot be opened
};
// The ports 1..255 that can be opened, and those present that cannot (saying why), in
// number order. The port of the open link is listed without being touched.
std::vector<SerialPortEntry> listSerialPorts();
