#pragma once

#include "platform/rs232.h"

class Link;

#include <string>
#include <vector>

// The serial link to the controller: opening and probing a port, closing it,
// and listing the ports that can be opened.

// Opens line as port at 38400 8N1, without probing; device empty = what the number
// stands for. 0 or the platform's error (SerialPort::OpenComConfig).
int openLinePort(SerialPort &line, int port, const std::string &device = {});
// Reports the error of port's last operation with Fehler on link and returns 1; 0 when
// it succeeded. A failed open is explained in plain words on a line of its own below
// "COM-Error: ...".
int com_err_test(Link &link, const SerialPort &port);

// A port of the list: its number, the device it stands for and what that is.
struct SerialPortEntry {
    int number = 0;
    std::string device;       // the device path ("\\.\COM3" on Windows)
    std::string description;  // maker and product, stable name; why it cannot be opened
};
// The ports 1..255 that can be opened, and those present that cannot (saying why), in
// number order. openPort, the port the caller's link holds (0: none), is listed
// without being touched.
std::vector<SerialPortEntry> listSerialPorts(int openPort);
