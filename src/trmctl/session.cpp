#include "trmctl/session.h"

#include "device/messages.h"
#include "device/settings_file.h"
#include "link/proto.h"
#include "platform/profile.h"
#include "platform/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <climits>
#include <cstdio>

const char *const kLinkOptionsHelp =
    "Link options (one of --port or --host is needed):\n"
    "  --port N|DEVICE     serial port number N (COMn; TRM440_COM<n>=DEVICE maps it),\n"
    "                      or a device path (/dev/ttyUSB0, /dev/serial/by-id/...),\n"
    "                      which gets a port number as in Communication settings\n"
    "  --host NAME         controller on the network, by name or address\n"
    "  --tcp-port P        TCP port of the controller (default 4000)\n"
    "  --profile 1.22|1.15 release profile to speak (default 1.22)\n"
    "  --password-file F   take a requested controller password from the first line\n"
    "                      of F (a regular file, no symbolic link, that only its\n"
    "                      owner may read: chmod 600); else from TRMCTL_PASSWORD;\n"
    "                      else typed on the terminal without echo\n"
    "  --trace             every frame on stderr as it goes over the line: time,\n"
    "                      direction, command, length, payload in hex (a password\n"
    "                      as <password>), and the outcome of each attempt\n";

namespace {
// Dive_InitRS232's result when the port could not be opened.
constexpr int kSerialCannotOpen = -3;

// What --port names: a port number, or a device and the number it got.
struct SerialChoice {
    int port = 0;
    std::string device;
    bool newNumber = false;  // given by this run
};

// A number names the port (digits beyond any port number name a wrong one); anything
// else is a device path, which gets a number as in Communication settings (kept
// with the program's settings). Nothing when none could be given, after saying so.
std::optional<SerialChoice> serialChoice(Link &link, const QString &value)
{
    bool number = false;
    const int port = value.toInt(&number);
    if (number)
        return SerialChoice{port, {}, false};
    const QRegularExpression digits(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (digits.match(value).hasMatch())
        return SerialChoice{value.trimmed().startsWith('-') ? INT_MIN : INT_MAX, {}, false};
    // The number stands for the device wherever trmctl or the program runs next.
    const QString path = QDir::isRelativePath(value) ? QDir::cleanPath(QDir::current().absoluteFilePath(value)) : value;
    const std::string device = QFile::encodeName(path).toStdString();
    const bool known = SerialPortStandingFor(device) != 0;
    if (const int assigned = AssignSerialDevice(device))
        return SerialChoice{assigned, device, !known};
    Fehler(link, "No port number could be given to " + device + ".");
    return std::nullopt;
}

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

// Why an exchange got no valid answer, by its result code.
const char *failureReason(int result)
{
    // A code without a case gets the general wording; exchangeFailed prints the number next to it,
    // so it can still be told apart.
    switch (result) {
    case kProtoNoLinkOrNoStart: return "no answer";
    case kProtoShortHeader: return "the answer's header was cut short";
    case kProtoShortPayload: return "the answer was cut short";
    case kProtoCrcMismatch: return "the answer's checksum was wrong";
    case kProtoNotForPc: return "the answer was not addressed to this PC";
    case kProtoWrongNode: return "the answer came from another node";
    case kProtoWrongCommand: return "the answer was for another command";
    default: return "no valid answer";
    }
}
}

void ConsoleReport::exchangeFailed(const ExchangeFailure &failure)
{
    if (failure.refused)
        lastRefusal_ = failure;
    if (searching_)
        return;
    const std::string prefix = std::string("trmctl ") + command_ + ": ";
    const std::string cmd = hex4(failure.cmd);
    if (failure.refused)
        console_.write(prefix + "the controller refused command " + cmd + " with error code " +
                       std::to_string(failure.result) + "\n");
    else if (closedByController_)
        console_.write(prefix + "command " + cmd + " failed: the connection was closed by the controller\n");
    else
        console_.write(prefix + "command " + cmd + " failed after three attempts: " + failureReason(failure.result) +
                       " (code " + std::to_string(failure.result) + ")\n");
}

void ConsoleReport::message(const std::string &title, const std::string &text)
{
    console_.write(title + ": " + text + "\n");
}

void ConsoleReport::peerClosed()
{
    closedByController_ = true;
    message(kPeerClosedTitle, kPeerClosedText);
}

std::optional<std::string> ConsoleReport::password(const std::string &prompt) { return passwords_.ask(prompt); }

DeviceSession::DeviceSession(const char *name, const char *help, bool withLink)
    : name_(name), help_(help), withLink_(withLink), report_(name, passwords_, console_)
{
    // Every command takes --trace; one that talks to no controller has no frames to show.
    parser_.addOptions({helpOption_, traceOption_});
    if (withLink_)
        parser_.addOptions({portOption_, hostOption_, tcpPortOption_, profileOption_, passwordFileOption_});
    previousReport_ = setLinkReport(&report_);
    link_->setReport(&report_);
}

DeviceSession::~DeviceSession()
{
    Connection(*link_).close();
    setLinkReport(previousReport_);
}

std::optional<int> DeviceSession::parse(const QStringList &arguments, int positionalCount)
{
    if (!parser_.parse(QStringList{QStringLiteral("trmctl")} + arguments))
        return usageError(parser_.errorText());
    if (parser_.isSet(helpOption_)) {
        std::fputs(help_, stdout);
        if (withLink_)
            std::fputs(kLinkOptionsHelp, stdout);
        return kExitOk;
    }
    if (positionalCount != kAnyPositionalCount && parser_.positionalArguments().size() != positionalCount)
        return usageError(QStringLiteral("wrong number of arguments"));
    if (!withLink_)
        return std::nullopt;
    if (parser_.isSet(portOption_) == parser_.isSet(hostOption_))
        return usageError(QStringLiteral("give either --port or --host"));
    if (parser_.isSet(portOption_) && parser_.value(portOption_).trimmed().isEmpty())
        return usageError(QStringLiteral("--port takes a port number or a device path"));
    const QString profile = parser_.value(profileOption_);
    if (parser_.isSet(profileOption_) && profile != "1.22" && profile != "1.15")
        return usageError(QStringLiteral("--profile is 1.22 or 1.15"));
    setProfile(profile == "1.15" ? Profile::V1_15 : Profile::V1_22);
    if (parser_.isSet(traceOption_))
        link_->setTrace(std::make_unique<TextFrameTrace>([this](const std::string &line) { console_.write(line); }));
    passwords_ = PasswordSource(parser_.value(passwordFileOption_).toStdString());
    // Found out before the controller is involved, not at the first password request.
    if (parser_.isSet(passwordFileOption_))
        if (const std::optional<std::string> refusal = passwords_.fileRefusal())
            return fail(QString::fromStdString(*refusal), kExitUsage);
    return std::nullopt;
}

int DeviceSession::openLink()
{
    if (parser_.isSet(portOption_)) {
        const std::optional<SerialChoice> serial = serialChoice(*link_, parser_.value(portOption_));
        if (!serial)
            return kExitNoLink;
        choice_ = {LinkChoice::Serial, serial->port, {}, kControllerTcpPort};
        report_.setSearching(serial->port == 0);
        const int result = Connection(*link_).open(choice_);
        report_.setSearching(false);
        // A mistyped path, or a file that is no serial port, keeps no number.
        if (result == kSerialCannotOpen && serial->newNumber)
            ForgetSerialDevice(serial->port, serial->device);
        return result == 0 ? kExitOk : kExitNoLink;
    }
    unsigned tcpPort = kControllerTcpPort;
    if (parser_.isSet(tcpPortOption_)) {
        bool ok = false;
        tcpPort = parser_.value(tcpPortOption_).toUInt(&ok);
        if (!ok || tcpPort == 0 || tcpPort > 65535)
            return usageError(QStringLiteral("--tcp-port takes a port number 1..65535"));
    }
    const QByteArray host = parser_.value(hostOption_).toUtf8();
    choice_ = {LinkChoice::Tcp, 0, host.toStdString(), tcpPort};
    const int result = Connection(*link_).open(choice_);
    if (result == -2)
        return fail(QStringLiteral("%1:%2: the controller does not answer").arg(QString::fromUtf8(host)).arg(tcpPort),
                    kExitNoLink);
    return result == 0 ? kExitOk : kExitNoLink;
}

// Returns the status along with printing, so that a command can report and leave in one return
// statement; error and fail work the same way.
int DeviceSession::usageError(const QString &what) const
{
    std::fprintf(stderr, "trmctl %s: %s\nRun \"trmctl %s --help\" for its options.\n", name_, qUtf8Printable(what),
                 name_);
    return kExitUsage;
}

int DeviceSession::error(const std::string &text) const
{
    Fehler(*link_, text);
    return kExitFailed;
}

int DeviceSession::fail(const QString &what, int status) const
{
    note(what);
    return status;
}

void DeviceSession::note(const QString &what) const
{
    console_.write(std::string("trmctl ") + name_ + ": " + what.toStdString() + "\n");
}

int DeviceSession::readSettings(const QString &path, SettingsRecord &record) const
{
    size_t size = 0;
    std::string error;
    switch (readSettingsFile(path.toStdString(), record, &size, &error)) {
    case kSettingsFileUnreadable:
        return fail(QString::fromStdString(error), kExitUsage);
    case kSettingsFileTooShort:
        return fail(QStringLiteral("%1: %2 bytes, a settings file has %3").arg(path).arg(size).arg(kSettingsRecordSize),
                    kExitUsage);
    default:
        return kExitOk;
    }
}
