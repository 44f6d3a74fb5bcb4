#include "device/serial_open.h"

#include "device/controller.h"
#include "device/messages.h"
#include "link/link.h"
#include "link/proto.h"
#include "link/serial_transport.h"
#include "platform/clock.h"
#include "platform/rs232.h"
#include "platform/serial_ports.h"

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kHighestPort = 250;
constexpr int kHighestSearchedPort = 19;
constexpr int kFirstAdapterPort = 20;
constexpr int kHighestListedPort = 255;
constexpr long kBaudRate = 38400;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr int kQueueSize = 128;
constexpr double kProbeTimeout = 1.0;
constexpr double kSearchTimeout = 0.75;
constexpr double kNormalTimeout = 0.5;
constexpr double kCloseSettle = 0.05;
constexpr int kVersionTextSize = 180;
const char *const kNoController = "TRM_Init:\nTRM not powered or no communication found!\n";

// This link's line of the same number is let go before the port is opened again:
// a device takes one user at a time. Lines of other links are never touched.
int reportPortError(Link &link, const SerialPort &port)
{
    const int error = port.GetRs232Err();
    if (error == kRs232NoError)
        return 0;
    std::string text = "COM-Error: " + GetRS232ErrorString(error);
    if (error == kRs232CannotOpen) {
        if (const SerialOpenProblem &problem = port.openProblem(); !problem.explanation.empty())
            text += "\n" + problem.explanation;
    }
    Fehler(link, text);
    return 1;
}

// The number of link's serial line, or 0 when it has none that is up.
int linePort(const Link &link)
{
    const Transport *line = link.active();
    return line ? line->serialPort() : 0;
}

void closeSerialLine(Link &link, int port)
{
    if (linePort(link) == port)
        link.close();
}

// Makes the opened line link's and sets its reply time-out.
void attachLine(Link &link, SerialPort line, double timeout)
{
    line.FlushInQ();
    line.SetComTime(timeout);
    link.attach(std::make_unique<SerialTransport>(std::move(line)));
}

bool versionAnswered(Link &link)
{
    char scratch[kVersionTextSize];
    return Controller(link).Dive_ReadVersion(scratch, sizeof scratch) == 0;
}

// Gives a controller that is just starting time to answer; the outcome decides nothing.
// Quiet only for these probes: a caller that is quiet itself stays quiet. A silent
// port costs seconds here with nothing on screen, so the user sees the wait, as
// for the connection attempts of TCP.
void probeIdentity(const CommandWire &wire, int probes)
{
    const QuietMode quiet(wire.link());
    LinkReport &report = wire.link().report();
    report.busy(true);
    for (int i = 0; i < probes; ++i) {
        wire.begin(kCmdReadIdentity, 0);
        if (wire.talk() == 0)
            break;
    }
    report.busy(false);
}

// Ports 1..19, then the USB and ACM adapters present.
std::vector<int> searchedPorts()
{
    std::vector<int> ports;
    for (int port = 1; port <= kHighestSearchedPort; ++port)
        ports.push_back(port);
    std::vector<int> numbers;
    std::vector<std::string> devices;
    for (int port = kFirstAdapterPort; port <= kHighestPort; ++port) {
        numbers.push_back(port);
        devices.push_back(SerialDeviceForPort(port));
    }
    const std::vector<SerialDeviceInfo> described = DescribeSerialDevices(devices);
    for (size_t i = 0; i < numbers.size(); ++i)
        if (described[i].exists && described[i].adapter)
            ports.push_back(numbers[i]);
    return ports;
}

// Leaves the first searched port whose controller answers the version probe open
// as the line of link and returns true; otherwise every port is closed again.
bool searchPorts(Link &link)
{
    for (int port : searchedPorts()) {
        closeSerialLine(link, port);
        SerialPort line;
        if (openLinePort(line, port) != 0)
            continue;
        attachLine(link, std::move(line), kSearchTimeout);
        if (versionAnswered(link))
            return true;
        link.close();
    }
    if (linePort(link) != 0)
        link.close();
    return false;
}

// The port given by number: open it, then probe with the identity request.
int openGivenPort(const CommandWire &wire, int port, int probes, const std::string &device = {})
{
    Link &link = wire.link();
    closeSerialLine(link, port);
    SerialPort line;
    openLinePort(line, port, device);
    link.noteOpenProblem(line.openProblem().explanation);
    if (reportPortError(link, line)) {
        if (linePort(link) != 0)
            link.close();
        return -3;
    }
    attachLine(link, std::move(line), kProbeTimeout);
    probeIdentity(wire, probes);
    return 0;
}

// Whether port can be opened; why not in problem otherwise.
bool portCanBeOpened(int port, int openPort, SerialOpenProblem &problem)
{
    // Opening the link's own device again would fail while the link holds it.
    if (port == openPort)
        return true;
    SerialPort probe;
    if (probe.OpenCom(port, "") != 0) {
        problem = probe.openProblem();
        return false;
    }
    return true;
}

std::string whyNotOpened(const SerialOpenProblem &problem)
{
    switch (problem.kind) {
    case SerialOpenFailure::NoPermission: return "no permission";
    case SerialOpenFailure::Busy: return "in use";
    default: return "cannot be opened";
    }
}

std::string describe(const SerialDeviceInfo &info, const std::string &problem)
{
    std::string text;
    for (const std::string &part : {info.product, info.stableName, problem}) {
        if (part.empty())
            continue;
        text += text.empty() ? part : ", " + part;
    }
    return text;
}

// The version probe that ends every open of a serial link.
int confirmController(Link &link)
{
    SerialPort &line = *serialPortOf(link);
    line.SetComTime(kNormalTimeout);
    line.FlushInQ();
    if (versionAnswered(link))
        return 0;
    Fehler(link, kNoController);
    link.close();
    return 1;
}
}

int openLinePort(SerialPort &line, int port, const std::string &device)
{
    return line.OpenComConfig(port, device, kBaudRate, kParityNone, kDataBits, kStopBits, kQueueSize,
                              kQueueSize);
}

int Controller::Dive_InitRS232(int port, int probes)
{
    if (port < 0 || port > kHighestPort) {
        Fehler(link(), "TRM_Init: Parameter COM wrong!\n");
        return -1;
    }
    if (port > 0) {
        if (const int result = openGivenPort(wire_, port, probes))
            return result;
    } else if (!searchPorts(link())) {
        Fehler(link(), kNoController);
        return -2;
    }
    return confirmController(link());
}

int Controller::Dive_InitRS232Device(const std::string &device, int probes, int port)
{
    if (const int result = openGivenPort(wire_, port, probes, device))
        return result;
    return confirmController(link());
}

int Controller::Dive_CloseRS232()
{
    link().pause(kCloseSettle);
    if (linePort(link()) != 0)
        link().close();
    return 0;
}

int com_err_test(Link &link, const SerialPort &port) { return reportPortError(link, port); }

std::vector<SerialPortEntry> listSerialPorts(int openPort)
{
    std::vector<std::string> devices;
    for (int port = 1; port <= kHighestListedPort; ++port)
        devices.push_back(SerialDeviceForPort(port));
    const std::vector<SerialDeviceInfo> described = DescribeSerialDevices(devices);
    std::vector<SerialPortEntry> ports;
    for (int port = 1; port <= kHighestListedPort; ++port) {
        const std::string &device = devices[size_t(port - 1)];
        const SerialDeviceInfo &info = described[size_t(port - 1)];
        if (device.empty())
            continue;
        SerialOpenProblem problem;
        if (portCanBeOpened(port, openPort, problem))
            ports.push_back({port, device, describe(info, {})});
        else if (info.present)
            ports.push_back({port, device, describe(info, whyNotOpened(problem))});
    }
    return ports;
}
