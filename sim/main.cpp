// trm440-sim: the controller's side of the link, on loopback TCP, a
// pseudo-terminal and UDP discovery, with faults to order.

#include "flash.h"
#include "simulator.h"

#include "platform/site_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <climits>
#include <csignal>
#include <cstdio>
#include <array>
#include <map>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Read end first, write end second. They are global because a signal handler receives nothing but
// the signal number, and -1 until quitOnSignals has made the pair.
int signalPipe[2] = {-1, -1};

// A signal can interrupt the program anywhere, even inside Qt or the allocator, so the handler
// does nothing but write, which POSIX allows there. Quitting is left to the event loop, which
// wakes up on the byte.
void onSignal(int)
{
    const char byte = 1;
    // The value of the byte does not matter, only that the other end becomes readable. The result
    // is taken into a variable because nothing useful can be done about a failure inside a
    // handler.
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop through a socket pair.
void quitOnSignals(QCoreApplication &app)
{
    // Without the pair the handlers are not installed and the default action stays: the signal
    // then ends the process at once, skipping the stop and the flash dump at the end of main.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The application is the parent and deletes the notifier. The byte is not read back, so the
    // socket stays readable; that does no harm, since the first activation already asks the loop
    // to quit.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // The handlers go in last, when the write end is valid and something watches the other end.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// Ends the program with the usage error status. Because it does not return, callers use the
// checked value right after the test without an else branch. Every call is made before the
// simulator is started, so there is no running simulator to stop.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "trm440-sim: %s\n", qPrintable(message));
    std::exit(2);
}

// Reads a whole number of either sign; callers that need limits go through rangedValue instead. An
// option that is not set and has no default yields an empty text, which is refused here, so such
// options must be tested with isSet first.
int intValue(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    // Base 0 follows the C prefixes: 0xFA0 and 4000 are the same value, and a leading 0 means
    // octal, so 010 is 8.
    const int value = parser.value(name).toInt(&ok, 0);
    if (!ok)
        fail(QStringLiteral("--%1 needs a number, not \"%2\"").arg(name, parser.value(name)));
    return value;
}

// Fractions are allowed, with a point as decimal sign whatever the locale. Zero passes because it
// has a meaning for some options, such as no trace lines; an option with tighter limits checks
// them itself, as the log interval does.
double secondsValue(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || value < 0)
        fail(QStringLiteral("--%1 needs seconds, not \"%2\"").arg(name, parser.value(name)));
    return value;
}

// An address of the flash window: no write can reach another.
uint32_t flashAddressValue(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok, 0);
    // The comparison with kStart comes first, since the unsigned subtraction would wrap for a
    // lower address. The last address accepted is 0x081FFFFF, with offset 0x1DFFFF. Zero is
    // refused too, which matters because SimFaultState takes a corruptWriteAt of 0 as no fault.
    if (!ok || value < SimFlash::kStart || value - SimFlash::kStart >= SimFlash::kSize)
        fail(QStringLiteral("--%1 needs an address of the flash window 0x08020000..0x081FFFFF, not \"%2\"")
                 .arg(name, parser.value(name)));
    return value;
}

// A number from low to high; anything else is refused, as a value that would never take effect.
int rangedValue(const QCommandLineParser &parser, const QString &name, int low, int high)
{
    // Both limits belong to the range. The message quotes the option as it was typed, so a
    // hexadecimal value is shown in hexadecimal and not as the parsed number.
    const int value = intValue(parser, name);
    if (value < low || value > high)
        fail(QStringLiteral("--%1 needs a number from %2 to %3, not \"%4\"")
                 .arg(name)
                 .arg(low)
                 .arg(high)
                 .arg(parser.value(name)));
    return value;
}

uint8_t byteValue(const QCommandLineParser &parser, const QString &name)
{
    // The range is checked before the cast; otherwise 256 would silently become 0.
    return uint8_t(rangedValue(parser, name, 0, 255));
}

// Codes as decimal or 0x hexadecimal numbers, separated by commas; 0xFF8B0001 and -7477759 are the same code.
std::vector<int32_t> errorCodes(const QString &list)
{
    std::vector<int32_t> codes;
    // Empty parts are dropped, so "3,17," gives two codes. A part holding only blanks is not empty
    // at this point; it fails the number test below after trimming.
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const QString text = item.trimmed();
        const bool negative = text.startsWith(QLatin1Char('-'));
        // The sign is taken off first so that the rest can be parsed as an unsigned number, with a
        // 0x prefix if it has one. Parsing into 64 bits lets a number beyond 32 bits be recognised
        // and refused rather than cut. A second sign, as in "--5", makes the parse fail.
        const qulonglong magnitude = (negative ? text.mid(1) : text).toULongLong(&ok, 0);
        // Two ranges meet here: a negative code reaches down to -2147483648, while a positive one
        // may use all 32 bits up to 0xFFFFFFFF.
        if (!ok || magnitude > (negative ? 0x80000000ull : 0xFFFFFFFFull))
            fail(QStringLiteral("--errors needs 32-bit codes separated by commas, not \"%1\"").arg(item));
        // The subtraction wraps in unsigned arithmetic and the cast keeps the low 32 bits, which
        // is the two's complement form: -1 becomes 0xFFFFFFFF and is stored as -1. A positive
        // 0xFFFFFFFF ends as the same stored code.
        codes.push_back(int32_t(uint32_t(negative ? 0 - magnitude : magnitude)));
    }
    return codes;
}

std::array<uint8_t, 6> macAddress(const QString &text)
{
    const QStringList groups = text.split(QLatin1Char(':'));
    std::array<uint8_t, 6> mac{};
    // The count is checked before any group is indexed; with five or seven groups the loop does
    // not run at all.
    bool ok = groups.size() == int(mac.size());
    // The first bad group ends the loop through ok, so a later good group cannot hide it when
    // toUInt sets the flag again.
    for (size_t i = 0; ok && i < mac.size(); ++i) {
        const uint value = groups[qsizetype(i)].toUInt(&ok, 16);
        // One digit is enough for an octet, so "a" is 0x0A, while "100" parses but is refused as
        // 0x100.
        ok = ok && value <= 0xFF;
        mac[i] = uint8_t(value);
    }
    if (!ok)
        fail(QStringLiteral("--mac needs six hexadecimal octets separated by colons, not \"%1\"").arg(text));
    return mac;
}

ReplyFault replyFault(const QString &name)
{
    // These names are also listed in the help text of --fault, and each kind is handled in the
    // switch of shapedFrame, so a new kind needs all three places. ReplyFault::None has no name:
    // it is what leaving the option out gives.
    static const std::map<QString, ReplyFault> kinds{
        {QStringLiteral("badcrc"), ReplyFault::BadCrc},
        {QStringLiteral("wrongsource"), ReplyFault::WrongSource},
        {QStringLiteral("wrongdest"), ReplyFault::WrongDest},
        {QStringLiteral("wrongcommand"), ReplyFault::WrongCommand},
        {QStringLiteral("shortheader"), ReplyFault::ShortHeader},
        {QStringLiteral("shortpayload"), ReplyFault::ShortPayload},
        {QStringLiteral("oversize"), ReplyFault::OversizeLen},
    };
    const auto kind = kinds.find(name);
    if (kind == kinds.end())
        fail(QStringLiteral("unknown fault \"%1\"").arg(name));
    return kind->second;
}

// Declares the options and their help. The last argument of an entry is the default as text, and
// value() returns it when the option is absent; simOptions relies on that for every number it
// reads without asking isSet. The fault options mostly have no default, so simFaults has to ask
// first.
void addOptions(QCommandLineParser &parser)
{
    // The access rules, error codes and exit statuses below are promises to the user, and nothing
    // ties them to the code: a change to the exit statuses in main, for example, has to be
    // repeated here by hand.
    parser.setApplicationDescription(QStringLiteral(
        "Simulates a TRM440 vacuum controller: answers every command of the frame protocol on TCP\n"
        "and on a pseudo-terminal, and UDP discovery. Pumps, vents and records like the real one;\n"
        "its boot loader keeps a flash window. The password transform and the factory unlock salt\n"
        "come from the site configuration trm440.ini (TRM440_CONFIG names another file); without\n"
        "them no access level is granted and the factory unlock is refused.\n"
        "Prints its endpoints on stdout, then runs until SIGINT or SIGTERM.\n"
        "\n"
        "Access: modes 2 to 5 need level 1 (user code), mode 1 (manual, as Pmin starts it) none;\n"
        "modes 6 and 7, settings writes, the clock\n"
        "and the reset to factory settings need level 2 (admin code). The factory record, the\n"
        "operating time and the password deletion need the factory unlock.\n"
        "Error replies (command 0xFFFF) carry 1 unknown command, 2 wrong request length, 3 not in\n"
        "this state (flash commands outside the boot loader, application commands inside it, a\n"
        "setpoint change without a mode that holds one), 4 access level too low, 5 no factory\n"
        "unlock, 6 value out of range, 7 flash differs, 8 flash not erased, 9 no such log file,\n"
        "10 MAC address or hardware version already set.\n"
        "Exit status: 0 ended by a signal, 1 an endpoint could not be opened or the flash dump\n"
        "not written, 2 usage error."));
    // A default stands twice in an entry, in the description and as the value that takes effect,
    // so both must change together. An entry without a value name is a plain switch, read with
    // isSet.
    parser.addOptions({
        {QStringLiteral("tcp-port"), QStringLiteral("TCP port to listen on (0 = any free port; default 4000)."),
         QStringLiteral("N"), QStringLiteral("4000")},
        {QStringLiteral("tcp-address"),
         QStringLiteral("Address to listen on (default 127.0.0.1). Given, it answers discovery there too, unless "
                        "--udp-address says otherwise."),
         QStringLiteral("A"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("no-tcp"), QStringLiteral("Do not listen on TCP.")},
        {QStringLiteral("serial"), QStringLiteral("Serve a pseudo-terminal as the serial line; prints its path.")},
        {QStringLiteral("serial-link"), QStringLiteral("Also make PATH a symbolic link to the pseudo-terminal."),
         QStringLiteral("PATH")},
        {QStringLiteral("baud"),
         QStringLiteral("Pace the serial line both ways as a real one at N baud, 8N1: replies leave no faster, and "
                        "a request is handled only once its last byte would have arrived (38400 for the real "
                        "line; default 0, unpaced)."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("trace-lines"),
         QStringLiteral("Send a text line such as \"TRM: p=12.3 mbar\" (CR LF) on the serial line every SECONDS, "
                        "between exchanges (default 0, none)."),
         QStringLiteral("SECONDS"), QStringLiteral("0")},
        {QStringLiteral("udp-address"),
         QStringLiteral("Answer discovery on address A (0.0.0.0 to hear broadcasts; off for none; default: the "
                        "address of --tcp-address when that is given, else none)."),
         QStringLiteral("A")},
        {QStringLiteral("udp-port"), QStringLiteral("Discovery port (default 4000)."), QStringLiteral("N"),
         QStringLiteral("4000")},
        {QStringLiteral("udp-name"), QStringLiteral("Discovery answer (default TR441)."), QStringLiteral("TEXT"),
         QStringLiteral("TR441")},
        {QStringLiteral("udp-answers"),
         QStringLiteral("Datagrams per discovery request, numbered after the name when above 1 (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("identity"), QStringLiteral("Identity text of the controller (default TR441)."),
         QStringLiteral("TEXT"), QStringLiteral("TR441")},
        {QStringLiteral("sw-version"), QStringLiteral("Software version text (default V1.22)."), QStringLiteral("TEXT"),
         QStringLiteral("V1.22")},
        {QStringLiteral("hw-version"),
         QStringLiteral("Hardware version text (default HW2.0); 0.0 leaves it unset, to be set once."),
         QStringLiteral("TEXT"), QStringLiteral("HW2.0")},
        {QStringLiteral("boot-version"), QStringLiteral("Boot loader version text (default BL1.3)."),
         QStringLiteral("TEXT"), QStringLiteral("BL1.3")},
        {QStringLiteral("notice"), QStringLiteral("Notice text (default \"QW 2026\")."), QStringLiteral("TEXT"),
         QStringLiteral("QW 2026")},
        {QStringLiteral("mac"),
         QStringLiteral("MAC address, six hexadecimal octets with colons (default 00:00:00:00:00:00: unset, to be "
                        "set once; an address counts as unset while it ends in x0:00:00)."),
         QStringLiteral("MAC"), QStringLiteral("00:00:00:00:00:00")},
        {QStringLiteral("errors"),
         QStringLiteral("The controller's error list: 32-bit codes separated by commas, decimal or 0x hexadecimal "
                        "(e.g. 3,17,0xFF8B0001; default none)."),
         QStringLiteral("LIST")},
        {QStringLiteral("inputs"), QStringLiteral("Input bits of the I/O state, 0 to 255 (default 0)."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("runtime"), QStringLiteral("Operating time at start, in seconds (default 4521600)."),
         QStringLiteral("SECONDS"), QStringLiteral("4521600")},
        {QStringLiteral("clock-stopped"),
         QStringLiteral("Time stands still for the controller: the operating time, the calendar, pumping and venting "
                        "stay where they are (for tests that compare them exactly).")},
        {QStringLiteral("settings"),
         QStringLiteral("Settings record file (232 bytes, as a *.trm file): loaded at start if it exists, written "
                        "whenever the settings change."),
         QStringLiteral("FILE")},
        {QStringLiteral("factory"),
         QStringLiteral("Factory record file (40 bytes): loaded at start if it exists, written whenever the factory "
                        "record changes."),
         QStringLiteral("FILE")},
        {QStringLiteral("log-interval"),
         QStringLiteral("Seconds between the samples of a recording; every run of modes 1 to 5 is recorded into a "
                        "log file of its own (default 5)."),
         QStringLiteral("SECONDS"), QStringLiteral("5")},
        {QStringLiteral("no-earlier-logs"),
         QStringLiteral("Start without the three log files of earlier runs (two current, one of the old type).")},
        {QStringLiteral("flash-dump"),
         QStringLiteral("On exit, write the application flash window 0x08020000..0x081FFFFF (1966080 bytes) to FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("restart-time"),
         QStringLiteral("Seconds a restart into or out of the boot loader keeps the controller away: the TCP port "
                        "refuses and the serial line hears nothing (default 0.5: back before the program's 1 s pause "
                        "ends, since a refused connection on loopback fails at once)."),
         QStringLiteral("SECONDS"), QStringLiteral("0.5")},
        {QStringLiteral("user-code"), QStringLiteral("Four-digit password that grants access level 1 (default 1234)."),
         QStringLiteral("CODE"), QStringLiteral("1234")},
        {QStringLiteral("admin-code"),
         QStringLiteral("Four-digit password that grants access level 2 (default 5678)."), QStringLiteral("CODE"),
         QStringLiteral("5678")},
        {QStringLiteral("password-tries"),
         QStringLiteral("Wrong passwords in a row that start the password delay (default 3)."), QStringLiteral("N"),
         QStringLiteral("3")},
        {QStringLiteral("password-delay"),
         QStringLiteral("Seconds of the password delay, during which every password is answered 255 (default 10)."),
         QStringLiteral("SECONDS"), QStringLiteral("10")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the measurement noise (default 1)."), QStringLiteral("N"),
         QStringLiteral("1")},
        {QStringLiteral("trace"),
         QStringLiteral("Print one line per exchange on stderr: command codes and lengths only, never payloads.")},
        {QStringLiteral("silent"), QStringLiteral("Fault: never reply.")},
        {QStringLiteral("drop-every"), QStringLiteral("Fault: leave every Nth request unanswered."), QStringLiteral("N")},
        {QStringLiteral("fault"),
         QStringLiteral("Fault in every reply: badcrc, wrongsource, wrongdest, wrongcommand, shortheader, "
                        "shortpayload or oversize."),
         QStringLiteral("KIND")},
        {QStringLiteral("fault-every"),
         QStringLiteral("Fault: the --fault reply fault hits every Nth request only (counted as --drop-every "
                        "counts them; default 1, every one)."),
         QStringLiteral("N")},
        {QStringLiteral("fault-cmd"),
         QStringLiteral("Fault: only requests for command CODE (e.g. 0x0200) meet --silent, --drop-every and "
                        "--fault, and only they are counted (default: every command)."),
         QStringLiteral("CODE")},
        {QStringLiteral("error-cmd"),
         QStringLiteral("Fault: answer command CODE (e.g. 0x0200; 65536 = every command) with an error reply."),
         QStringLiteral("CODE")},
        {QStringLiteral("error-code"), QStringLiteral("Error code carried by that error reply (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("delay"), QStringLiteral("Fault: wait SECONDS before each reply."), QStringLiteral("SECONDS")},
        {QStringLiteral("close-after"), QStringLiteral("Fault: close each TCP connection after N replies."),
         QStringLiteral("N")},
        {QStringLiteral("close-at"),
         QStringLiteral("Fault: close each TCP connection when its Nth request arrives, without answering it."),
         QStringLiteral("N")},
        {QStringLiteral("noise"), QStringLiteral("Fault: send TEXT just before each reply."), QStringLiteral("TEXT")},
        {QStringLiteral("corrupt-write"),
         QStringLiteral("Fault: the boot loader stores the flash write of the block at ADDR (e.g. 0x08020100) "
                        "with its first byte changed, and answers it as written, as a failing flash cell would; "
                        "a verify of that block then differs."),
         QStringLiteral("ADDR")},
    });
}

// A controller answers discovery where it listens: an address given for TCP is
// heard on UDP too, unless --udp-address names another one or "off".
QString discoveryAddress(const QCommandLineParser &parser, bool tcp)
{
    // An explicit --udp-address wins, even over an address given for TCP. An empty result means no
    // discovery, which is also what "off" is turned into.
    if (parser.isSet(QStringLiteral("udp-address"))) {
        const QString address = parser.value(QStringLiteral("udp-address"));
        return address == QLatin1String("off") ? QString() : address;
    }
    if (tcp && parser.isSet(QStringLiteral("tcp-address")))
        return parser.value(QStringLiteral("tcp-address"));
    return {};
}

// Collects everything the Simulator is constructed with; the faults and the flash dump path are
// read elsewhere. A value that fails its check ends the program here, before a Simulator exists.
SimOptions simOptions(const QCommandLineParser &parser)
{
    SimOptions options;
    // A port of -1 stands for no TCP at all, while 0 asks for any free port. With --no-tcp the
    // port option is not read.
    options.tcpPort = parser.isSet(QStringLiteral("no-tcp")) ? -1 : intValue(parser, QStringLiteral("tcp-port"));
    options.tcpAddress = parser.value(QStringLiteral("tcp-address")).toStdString();
    // A link needs a pseudo-terminal to point to, so --serial-link alone also turns the serial
    // line on.
    options.serial = parser.isSet(QStringLiteral("serial")) || parser.isSet(QStringLiteral("serial-link"));
    options.serialLink = parser.value(QStringLiteral("serial-link")).toStdString();
    options.serialBaud = intValue(parser, QStringLiteral("baud"));
    // This has to follow the assignment of tcpPort, whose sign tells discoveryAddress whether TCP
    // is in use.
    options.udpAddress = discoveryAddress(parser, options.tcpPort >= 0).toStdString();
    options.udpPort = intValue(parser, QStringLiteral("udp-port"));
    options.udpName = parser.value(QStringLiteral("udp-name")).toStdString();
    options.udpAnswers = intValue(parser, QStringLiteral("udp-answers"));
    options.traceLineInterval = secondsValue(parser, QStringLiteral("trace-lines"));
    options.identity = parser.value(QStringLiteral("identity")).toStdString();
    options.softwareVersion = parser.value(QStringLiteral("sw-version")).toStdString();
    options.hardwareVersion = parser.value(QStringLiteral("hw-version")).toStdString();
    options.bootVersion = parser.value(QStringLiteral("boot-version")).toStdString();
    options.notice = parser.value(QStringLiteral("notice")).toStdString();
    options.mac = macAddress(parser.value(QStringLiteral("mac")));
    options.errors = errorCodes(parser.value(QStringLiteral("errors")));
    options.inputs = byteValue(parser, QStringLiteral("inputs"));
    // The cast drops a fraction: 90.7 seconds start the operating time at 90.
    options.operatingSeconds = int64_t(secondsValue(parser, QStringLiteral("runtime")));
    options.clockStopped = parser.isSet(QStringLiteral("clock-stopped"));
    options.settingsFile = parser.value(QStringLiteral("settings")).toStdString();
    options.factoryFile = parser.value(QStringLiteral("factory")).toStdString();
    const double logInterval = secondsValue(parser, QStringLiteral("log-interval"));
    // The limits are tested on the double, before it is narrowed to 16 bits, where 65536 would not
    // fit. A value such as 0.5 is refused rather than cut to an interval of 0; 5.9 passes and
    // becomes 5.
    if (logInterval < 1 || logInterval > 65535)
        fail(QStringLiteral("--log-interval needs 1 to 65535 seconds"));
    options.logInterval = uint16_t(logInterval);
    // The option is worded as a negative and the field as a positive, hence the inversion: without
    // the option the earlier logs are there.
    options.earlierLogs = !parser.isSet(QStringLiteral("no-earlier-logs"));
    options.restartSeconds = secondsValue(parser, QStringLiteral("restart-time"));
    options.userCode = parser.value(QStringLiteral("user-code")).toStdString();
    options.adminCode = parser.value(QStringLiteral("admin-code")).toStdString();
    options.wrongPasswordsBeforeDelay = intValue(parser, QStringLiteral("password-tries"));
    options.passwordDelay = secondsValue(parser, QStringLiteral("password-delay"));
    // The seed is read as a signed number and reinterpreted, so -1 gives the seed 4294967295,
    // while 4294967295 typed out is refused as too large for an int.
    options.seed = uint32_t(intValue(parser, QStringLiteral("seed")));
    options.trace = parser.isSet(QStringLiteral("trace"));
    options.keptRequests = 0;   // nobody inspects them here
    return options;
}

// Starts from the defaults of SimFaults and overwrites only what was given. The isSet tests are
// needed because most of these options have no default text, and reading an absent number would
// end the program with a usage error.
SimFaults simFaults(const QCommandLineParser &parser)
{
    SimFaults faults;
    faults.silent = parser.isSet(QStringLiteral("silent"));
    if (parser.isSet(QStringLiteral("drop-every")))
        faults.dropEveryNth = intValue(parser, QStringLiteral("drop-every"));
    if (parser.isSet(QStringLiteral("fault")))
        faults.fault = replyFault(parser.value(QStringLiteral("fault")));
    // Zero is refused here although SimFaultState would treat it like 1, that is, as a hit on
    // every request.
    if (parser.isSet(QStringLiteral("fault-every")))
        faults.faultEveryNth = rangedValue(parser, QStringLiteral("fault-every"), 1, INT_MAX);
    // The range keeps out negative numbers, which dropRequest takes as every command; to get that,
    // the option is left out.
    if (parser.isSet(QStringLiteral("fault-cmd")))
        faults.faultCmd = rangedValue(parser, QStringLiteral("fault-cmd"), 0, 0xFFFF);
    if (parser.isSet(QStringLiteral("error-cmd"))) {
        // No upper limit of 0xFFFF here, because 65536 is the value errorReplyFor takes as every
        // command. The error code is read only along with it, as it has no effect on its own.
        faults.errorReplyCmd = intValue(parser, QStringLiteral("error-cmd"));
        faults.errorCode = intValue(parser, QStringLiteral("error-code"));
    }
    if (parser.isSet(QStringLiteral("delay")))
        faults.replyDelay = secondsValue(parser, QStringLiteral("delay"));
    if (parser.isSet(QStringLiteral("close-after")))
        faults.closeTcpAfter = intValue(parser, QStringLiteral("close-after"));
    if (parser.isSet(QStringLiteral("close-at")))
        faults.closeTcpAt = intValue(parser, QStringLiteral("close-at"));
    // No isSet test is needed for a text: an absent option gives an empty one, and wireFor then
    // puts nothing in front of the reply.
    faults.noiseBeforeReply = parser.value(QStringLiteral("noise")).toStdString();
    if (parser.isSet(QStringLiteral("corrupt-write")))
        faults.corruptWriteAt = flashAddressValue(parser, QStringLiteral("corrupt-write"));
    return faults;
}

// As the programs do: without the file a user wonders why no password is accepted.
void warnWithoutSiteConfig()
{
    // Only a warning, since the rest of the simulator works without the file. It goes to stderr,
    // so stdout carries nothing but the endpoint lines.
    if (SiteConfigPath().empty())
        std::fprintf(stderr, "trm440-sim: no site configuration (trm440.ini) found: no access level is granted and "
                             "the factory unlock is refused.\n");
}

// Call this after a successful start: with --tcp-port 0 the actual port is known only to the
// running simulator, and the same goes for the path of the pseudo-terminal. The UDP port is
// printed as it was given.
void printEndpoints(const SimOptions &options, const Simulator &simulator)
{
    if (options.tcpPort >= 0)
        std::printf("tcp: %s:%d\n", options.tcpAddress.c_str(), simulator.tcpPort());
    if (options.serial)
        std::printf("serial: %s\n", simulator.serialDevice().c_str());
    if (!options.udpAddress.empty())
        std::printf("udp: %s:%d\n", options.udpAddress.c_str(), options.udpPort);
    // Into a pipe or a file stdout is fully buffered, so without the flush a script waiting for
    // the endpoints would see nothing until the simulator ends.
    std::fflush(stdout);
}

} // namespace

// Checks the whole command line before anything is started, then runs the event loop until a
// signal ends it. Status 2 is left to fail, while this function returns 1 for a start or a dump
// that failed.
int main(int argc, char **argv)
{
    // The application object must exist before the notifier and the event loop are used. Declared
    // first, it is also destroyed after the simulator.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trm440-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRM_VERSION));
    QCommandLineParser parser;
    addOptions(parser);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Every usage error ends with the same code, 2, whatever part found it.
    if (!parser.parse(QCoreApplication::arguments()))
        fail(parser.errorText());
    // parse, unlike process, does not act on help and version by itself, so both are handled here.
    // Neither show call returns. As parsing comes first, an unknown option next to --help is still
    // a usage error.
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    // The program takes options only, so a stray word, such as a value separated from its option
    // by mistake, is refused rather than ignored.
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    warnWithoutSiteConfig();

    const SimOptions options = simOptions(parser);
    Simulator simulator(options);
    // The faults are in place before the start, so the first request already meets them. Reading
    // them can still end the program with a usage error.
    simulator.setFaults(simFaults(parser));
    // Set up before the start: a signal that arrives while the endpoints are being opened leaves
    // its byte in the socket, and the loop quits once it runs.
    quitOnSignals(app);
    if (!simulator.start()) {
        std::fprintf(stderr, "trm440-sim: %s\n", simulator.error().c_str());
        return 1;
    }
    printEndpoints(options, simulator);
    app.exec();
    // Reached only after the loop was asked to quit. The dump comes after the stop, so it shows
    // the flash at the end of the run.
    simulator.stop();
    const QString flashDump = parser.value(QStringLiteral("flash-dump"));
    // Without the option the path is empty and no dump is tried. A dump that fails turns an
    // otherwise normal end into status 1, so a script can tell that the file is not there or not
    // complete.
    if (!flashDump.isEmpty() && !simulator.dumpFlash(flashDump.toStdString())) {
        std::fprintf(stderr, "trm440-sim: cannot write %s\n", qPrintable(flashDump));
        return 1;
    }
    return 0;
}
