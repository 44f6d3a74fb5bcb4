#pragma once

#include "trmctl/console_lines.h"
#include "trmctl/password_source.h"

#include "device/connection.h"
#include "device/controller.h"
#include "link/link.h"
#include "link/link_report.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <memory>
#include <optional>

// Exit statuses of the commands that talk to a controller.
enum ExitStatus {
    kExitOk = 0,
    kExitFailed = 1,   // the controller refused, or an exchange or read failed
    kExitUsage = 2,    // wrong arguments, or a file that cannot be read or written
    kExitNoLink = 3,   // the link could not be opened
};

// Help text of the options every controller command shares.
extern const char *const kLinkOptionsHelp;

// What the link and device layers tell, as lines on stderr: notes as
// "<title>: <text>", a failed exchange in plain words naming the command and the
// code. Probes of a port search are not news.
class ConsoleReport : public LinkReport {
public:
    ConsoleReport(const char *command, const PasswordSource &passwords, ConsoleLines &console)
        : command_(command), passwords_(passwords), console_(console)
    {
    }
    void exchangeFailed(const ExchangeFailure &failure) override;
    void message(const std::string &title, const std::string &text) override;
    void peerClosed() override;
    // From the password source of the command line.
    std::optional<std::string> password(const std::string &prompt) override;
    void setSearching(bool on) { searching_ = on; }
    // The last refusal of the controller (an error reply), if any.
    const std::optional<ExchangeFailure> &lastRefusal() const { return lastRefusal_; }

private:
    const char *command_;
    const PasswordSource &passwords_;
    ConsoleLines &console_;
    bool searching_ = false;
    bool closedByController_ = false;  // told just before the exchange that met it fails
    std::optional<ExchangeFailure> lastRefusal_;
};

// One run of a controller command: its command line, the link, what the device
// library tells printed on the console, password prompts from the password source.
class DeviceSession {
public:
    // withLink: the command takes the link options and opens the link.
    DeviceSession(const char *name, const char *help, bool withLink = true);
    ~DeviceSession();
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    void addOption(const QCommandLineOption &option) { parser_.addOption(option); }
    // Offers --json: the command then prints JSON Lines instead of its text.
    void offerJson() { jsonOffered_ = parser_.addOption(jsonOption_); }
    bool json() const { return jsonOffered_ && parser_.isSet(jsonOption_); }
    // Parses the command's arguments. Nothing when the command should go on;
    // otherwise the exit status (help was printed, or a usage error reported).
    // kAnyPositionalCount leaves the count of positional arguments to the command.
    static constexpr int kAnyPositionalCount = -1;
    std::optional<int> parse(const QStringList &arguments, int positionalCount);
    // Opens the link the options name; kExitOk, or the status after the error was reported.
    int openLink();
    // The link the options name (valid once openLink has run).
    const LinkChoice &choice() const { return choice_; }
    const ConsoleReport &report() const { return report_; }
    // stderr, with the progress line of a boot-loader run kept apart.
    ConsoleLines &console() const { return console_; }
    // The controller on the command's link.
    Controller controller() const { return Controller(*link_); }
    Link &link() const { return *link_; }

    const QCommandLineParser &parser() const { return parser_; }
    QStringList positional() const { return parser_.positionalArguments(); }
    // Reports a usage error of this command and returns kExitUsage.
    int usageError(const QString &what) const;
    // Reports what the controller refused or failed to do as the program does
    // ("Error: <text>") and returns kExitFailed.
    int error(const std::string &text) const;
    // Reports a failure of trmctl's own (a file, the link) and returns status.
    int fail(const QString &what, int status) const;
    // Reads the settings file at path into record: kExitOk, or kExitUsage after saying
    // why it cannot be read or is too short.
    int readSettings(const QString &path, SettingsRecord &record) const;
    // A line on stderr about what the command does, not a failure.
    void note(const QString &what) const;

private:
    const char *name_;
    const char *help_;
    bool withLink_;
    QCommandLineParser parser_;
    const QCommandLineOption helpOption_{{"h", "help"}, "help"};
    const QCommandLineOption portOption_{"port", "serial port", "N|DEVICE"};
    const QCommandLineOption hostOption_{"host", "host", "NAME"};
    const QCommandLineOption tcpPortOption_{"tcp-port", "TCP port", "P"};
    const QCommandLineOption profileOption_{"profile", "profile", "1.22|1.15"};
    const QCommandLineOption passwordFileOption_{"password-file", "password file", "F"};
    const QCommandLineOption jsonOption_{"json", "JSON Lines"};
    const QCommandLineOption traceOption_{"trace", "every frame on stderr"};
    bool jsonOffered_ = false;
    mutable ConsoleLines console_;  // outlives the report and the link's trace, which write to it
    PasswordSource passwords_;
    ConsoleReport report_;
    LinkReport *previousReport_ = nullptr;
    LinkChoice choice_;
    const std::unique_ptr<Link> link_ = std::make_unique<Link>();
};
