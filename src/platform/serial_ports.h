#pragma once

#include <string>
#include <vector>

// What stands behind the serial port numbers: devices the user gave by path, what
// a device is (maker and product, its stable name), and why a port could not be
// opened, in words a user can act on.
//
// A device path that the user types (a pseudo-terminal, a /dev/serial/by-id name)
// gets the first number from 97 to 250 that stands for no device, and keeps it: the
// pair is stored under the program's settings key, in the subkey "SerialPorts" as
// the value "COM<n>" (on Linux ~/.config/QW/TRM440.conf, group [SerialPorts]).
// Such a number stands for its device after the environment (TRM440_COM<n>) and
// before the default mapping (see rs232.h).

// The device stored for number port, or an empty text.
std::string StoredSerialDevice(int port);

// The number that stands for device: the one that already does (the device
// compared as given and with its links resolved), else a new one, stored.
// 0 when the path is empty, no number is free or it cannot be stored.
int AssignSerialDevice(const std::string &device);
// The number that already stands for device, or 0.
int SerialPortStandingFor(const std::string &device);
// Takes back the number that AssignSerialDevice gave device, when it still stands
// for that device: it names nothing that can be opened.
void ForgetSerialDevice(int port, const std::string &device);

struct SerialDeviceInfo {
    bool exists = false;   // the path leads to something, or the system lists the device
    bool present = false;  // the system lists it as a serial port with hardware behind it
    bool adapter = false;  // a USB serial adapter or a USB modem (ACM) device
    std::string product;   // maker and product, as the adapter reports them
    std::string stableName;// its /dev/serial/by-id name, when it has one (the folder
                           // TRM440_SERIAL_BY_ID names instead, when set)
};
// What each device is, in the order given. The system is asked once for all of
// them: asking costs tens of milliseconds.
std::vector<SerialDeviceInfo> DescribeSerialDevices(const std::vector<std::string> &devices);

// Why an open of a port failed.
enum class SerialOpenFailure { None, NoDevice, Missing, NoPermission, Busy, Other };
struct SerialOpenProblem {
    SerialOpenFailure kind = SerialOpenFailure::None;
    std::string explanation;  // a sentence for the user; empty with None
};

// Why port (standing for device) could not be opened; systemText is the system's
// own description of the failure.
SerialOpenProblem DiagnoseSerialOpenFailure(int port, const std::string &device, bool permissionOrLock,
                                            const std::string &systemText);
