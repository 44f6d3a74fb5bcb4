/*
 * Gives device paths a lasting port number, describes devices from Qt's port list and the file
 * system, and puts the cause of a failed open into words. The numbers rest on SerialDeviceForPort,
 * asked port by port: AssignSerialDevice looks first for a number that already leads to the
 * device, then for one that leads nowhere, and only then stores the path through the registry
 * functions. The stored settings are the one record of these pairs; no copy is held here.
 */
#include "platform/serial_ports.h"

#include "platform/registry.h"
#include "platform/rs232.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr int kFirstTypedPort = 97;
constexpr int kLastTypedPort = 250;
// The terminator counts, so a stored path of up to 4095 bytes can be read back.
constexpr size_t kDevicePathBuffer = 4096;
constexpr char kStableNameFolder[] = "/dev/serial/by-id";

std::string storedKey() { return std::string(kAppRegistryKey) + "\\SerialPorts"; }
std::string valueName(int port) { return "COM" + std::to_string(port); }

// The device with its links resolved; the path itself when it does not exist.
QString resolved(const std::string &device)
{
    const QString path = QString::fromStdString(device);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

bool sameDevice(const std::string &a, const std::string &b)
{
    // An empty path matches nothing, not even another empty one, so a number without a device
    // never counts as a match. A by-id link and /dev/ttyUSB0 match when the link leads there.
    return !a.empty() && !b.empty() && (a == b || resolved(a) == resolved(b));
}

bool environmentDecides(int port)
{
    // A variable that is set but empty counts too.
    return qEnvironmentVariableIsSet(("TRM440_COM" + std::to_string(port)).c_str());
}

int numberStandingFor(const std::string &device)
{
    // The lowest number wins, so a device with a default number keeps it: /dev/ttyUSB0 is normally
    // 33 and needs no stored pair.
    for (int port = 1; port <= kLastTypedPort; ++port)
        if (sameDevice(SerialDeviceForPort(port), device))
            return port;
    return 0;
}

int freeNumber()
{
    // A number hidden by an empty variable also has no device, hence the separate check: the
    // environment comes first, so a path stored there would not be used.
    for (int port = kFirstTypedPort; port <= kLastTypedPort; ++port)
        if (!environmentDecides(port) && SerialDeviceForPort(port).empty())
            return port;
    return 0;
}

// TRM440_SERIAL_BY_ID names another folder of stable names (tests use one of their own).
QString stableNameFolder()
{
    const QString given = qEnvironmentVariable("TRM440_SERIAL_BY_ID");
    return given.isEmpty() ? QString::fromLatin1(kStableNameFolder) : given;
}

std::string stableNameOf(const QString &device)
{
    const QDir folder(stableNameFolder());
    // QDir::System is needed because the links lead to device files, which are not regular files.
    // The device must come with its links resolved, as describe passes it.
    for (const QFileInfo &link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.canonicalFilePath() == device)
            return link.absoluteFilePath().toStdString();
    return {};
}

bool adapterName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

// Windows' devices ("\\.\COM3") are no files: there the system's list tells whether one exists.
void describe(SerialDeviceInfo &info, const std::string &device, const QList<QSerialPortInfo> &systemPorts)
{
    const QString location = resolved(device);
    for (const QSerialPortInfo &port : systemPorts) {
        if (resolved(port.systemLocation().toStdString()) != location)
            continue;
        info.present = true;
        info.adapter = port.hasVendorIdentifier();
        info.product = (port.manufacturer() + QLatin1Char(' ') + port.description()).trimmed().toStdString();
    }
    // A pseudo-terminal may be absent from the system's list and still exist as a file.
    info.exists = info.present || QFileInfo::exists(location);
    // The name still tells when the list does not: an unplugged /dev/ttyUSB0 counts as an adapter.
    info.adapter = info.adapter || adapterName(QString::fromStdString(device)) || adapterName(location);
    info.stableName = info.exists ? stableNameOf(location) : std::string();
}

// The group whose members may use device (dialout on most Linux systems).
std::string deviceGroup(const std::string &device)
{
#ifdef Q_OS_UNIX
    // stat follows links, so this is the group of the device, not of a by-id link to it.
    struct stat info {};
    if (stat(device.c_str(), &info) == 0)
        if (const group *owner = getgrgid(info.st_gid))
            return owner->gr_name;
#endif
    (void)device;
    return "dialout";
}

bool mayReadAndWrite(const std::string &device)
{
#ifdef Q_OS_UNIX
    // access judges by the real user's rights and does not open the device.
    return access(device.c_str(), R_OK | W_OK) == 0;
#else
    (void)device;
    return true;
#endif
}

SerialOpenProblem classify(int port, const std::string &device, bool permissionOrLock,
                           const std::string &systemText)
{
    if (device.empty())
        return {SerialOpenFailure::NoDevice,
                "COM" + std::to_string(port) + " stands for no device on this computer."};
#ifdef Q_OS_UNIX
    // Existence comes before permission, since access fails for a missing file as well and would
    // blame the user's groups.
    if (!QFileInfo::exists(QString::fromStdString(device)))
        return {SerialOpenFailure::Missing, device + " does not exist: is the adapter plugged in?"};
    if (!mayReadAndWrite(device)) {
        const std::string group = deviceGroup(device);
        return {SerialOpenFailure::NoPermission,
                "No permission to use " + device + ": add your user to the group \"" + group +
                    "\" (sudo usermod -aG " + group + " $USER) and log in again."};
    }
#endif
    // On Unix the permission check has passed by now, so the flag points to a lock; elsewhere the
    // flag alone decides.
    if (permissionOrLock)
        return {SerialOpenFailure::Busy, device + " is in use by another program, or locked by one."};
    return {SerialOpenFailure::Other, device + " cannot be opened: " + systemText};
}
}

std::string StoredSerialDevice(int port)
{
    std::string device;
    // A missing value and one too long for the buffer both read as no device.
    if (RegReadString(REGKEY_HKCU, storedKey(), valueName(port), device, kDevicePathBuffer) != 0)
        return {};
    return device;
}

int AssignSerialDevice(const std::string &device)
{
    if (device.empty())
        return 0;
    // Looking for a known number first keeps one number per device: giving the same path twice
    // returns the same number and stores nothing new.
    if (const int known = numberStandingFor(device))
        return known;
    const int port = freeNumber();
    if (port == 0 || RegWriteString(REGKEY_HKCU, storedKey(), valueName(port), device) != 0)
        return 0;
    return port;
}

int SerialPortStandingFor(const std::string &device) { return numberStandingFor(device); }

void ForgetSerialDevice(int port, const std::string &device)
{
    // AssignSerialDevice may have returned a default number such as 33, which has no pair to
    // remove; the range check leaves it alone. The paths are compared as text, without resolving
    // links, so another name for the same device removes nothing.
    if (port >= kFirstTypedPort && port <= kLastTypedPort && StoredSerialDevice(port) == device)
        RegRemoveValue(REGKEY_HKCU, storedKey(), valueName(port));
}

std::vector<SerialDeviceInfo> DescribeSerialDevices(const std::vector<std::string> &devices)
{
    // With only empty paths there is nothing to look up, and the slow query is skipped.
    const bool anyDevice =
        std::any_of(devices.begin(), devices.end(), [](const std::string &device) { return !device.empty(); });
    const QList<QSerialPortInfo> systemPorts = anyDevice ? QSerialPortInfo::availablePorts() : QList<QSerialPortInfo>();
    std::vector<SerialDeviceInfo> described;
    for (const std::string &device : devices) {
        SerialDeviceInfo info;
        if (!device.empty())
            describe(info, device, systemPorts);
        // An empty path still adds a blank entry, so result i belongs to devices[i].
        described.push_back(info);
    }
    return described;
}

SerialOpenProblem DiagnoseSerialOpenFailure(int port, const std::string &device, bool permissionOrLock,
                                            const std::string &systemText)
{
    return classify(port, device, permissionOrLock, systemText);
}
