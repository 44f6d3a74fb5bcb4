// trm440-sim: the controller's side of the link, on loopback TCP, a
// pseudo-terminal and UDP discovery, with faults to order.

#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop through a socket pair.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "trm440-sim: %s\n", qPrintable(message));
    std::exit(2);
}

int intValue(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const int value = parser.value(name).toInt(&ok, 0);
    if (!ok)
        fail(QStringLiteral("--%1 needs a number, not \"%2\"").arg(name, parser.value(name)));
    return value;
}

double secondsValue(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || value < 0)
        fail(QStringLiteral("--%1 needs seconds, not \"%2\"").arg(name, parser.value(name)));
    return value;
}

ReplyFault replyFault(const QString &name)
{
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

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Simulates a TRM440 vacuum controller: answers the frame protocol on TCP and on a\n"
        "pseudo-terminal, and UDP discovery. Runs until SIGINT or SIGTERM."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("tcp-port"), QStringLiteral("TCP port to listen on (0 = any free port; default 4000)."),
         QStringLiteral("N"), QStringLiteral("4000")},
        {QStringLiteral("tcp-address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("A"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("no-tcp"), QStringLiteral("Do not listen on TCP.")},
        {QStringLiteral("serial"), QStringLiteral("Serve a pseudo-terminal as the serial line; prints its path.")},
        {QStringLiteral("serial-link"), QStringLiteral("Also make PATH a symbolic link to the pseudo-terminal."),
         QStringLiteral("PATH")},
        {QStringLiteral("baud"), QStringLiteral("Pace serial output as a real line at N baud, 8N1 (default unpaced)."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("udp-address"),
         QStringLiteral("Answer discovery on address A (0.0.0.0 to hear broadcasts; default off)."), QStringLiteral("A")},
        {QStringLiteral("udp-port"), QStringLiteral("Discovery port (default 4000)."), QStringLiteral("N"),
         QStringLiteral("4000")},
        {QStringLiteral("udp-name"), QStringLiteral("Discovery answer (default TR441)."), QStringLiteral("TEXT"),
         QStringLiteral("TR441")},
        {QStringLiteral("udp-answers"),
         QStringLiteral("Datagrams per discovery request, numbered after the name when above 1 (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("identity"), QStringLiteral("Identity text of the controller (default TR441)."),
         QStringLiteral("TEXT"), QStringLiteral("TR441")},
        {QStringLiteral("trace"), QStringLiteral("Print one line per exchange on stderr (commands and lengths only).")},
        {QStringLiteral("silent"), QStringLiteral("Fault: never reply.")},
        {QStringLiteral("drop-every"), QStringLiteral("Fault: leave every Nth request unanswered."), QStringLiteral("N")},
        {QStringLiteral("fault"),
         QStringLiteral("Fault in every reply: badcrc, wrongsource, wrongdest, wrongcommand, shortheader, "
                        "shortpayload or oversize."),
         QStringLiteral("KIND")},
        {QStringLiteral("error-cmd"),
         QStringLiteral("Fault: answer command CODE (e.g. 0x0200; 65536 = every command) with an error reply."),
         QStringLiteral("CODE")},
        {QStringLiteral("error-code"), QStringLiteral("Error code carried by that error reply (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("delay"), QStringLiteral("Fault: wait SECONDS before each reply."), QStringLiteral("SECONDS")},
        {QStringLiteral("close-after"), QStringLiteral("Fault: close each TCP connection after N replies."),
         QStringLiteral("N")},
    });
}

SimOptions simOptions(const QCommandLineParser &parser)
{
    SimOptions options;
    options.tcpPort = parser.isSet(QStringLiteral("no-tcp")) ? -1 : intValue(parser, QStringLiteral("tcp-port"));
    options.tcpAddress = parser.value(QStringLiteral("tcp-address")).toStdString();
    options.serial = parser.isSet(QStringLiteral("serial")) || parser.isSet(QStringLiteral("serial-link"));
    options.serialLink = parser.value(QStringLiteral("serial-link")).toStdString();
    options.serialBaud = intValue(parser, QStringLiteral("baud"));
    options.udpAddress = parser.value(QStringLiteral("udp-address")).toStdString();
    options.udpPort = intValue(parser, QStringLiteral("udp-port"));
    options.udpName = parser.value(QStringLiteral("udp-name")).toStdString();
    options.udpAnswers = intValue(parser, QStringLiteral("udp-answers"));
    options.identity = parser.value(QStringLiteral("identity")).toStdString();
    options.trace = parser.isSet(QStringLiteral("trace"));
    return options;
}

SimFaults simFaults(const QCommandLineParser &parser)
{
    SimFaults faults;
    faults.silent = parser.isSet(QStringLiteral("silent"));
    if (parser.isSet(QStringLiteral("drop-every")))
        faults.dropEveryNth = intValue(parser, QStringLiteral("drop-every"));
    if (parser.isSet(QStringLiteral("fault")))
        faults.fault = replyFault(parser.value(QStringLiteral("fault")));
    if (parser.isSet(QStringLiteral("error-cmd"))) {
        faults.errorReplyCmd = intValue(parser, QStringLiteral("error-cmd"));
        faults.errorCode = intValue(parser, QStringLiteral("error-code"));
    }
    if (parser.isSet(QStringLiteral("delay")))
        faults.replyDelay = secondsValue(parser, QStringLiteral("delay"));
    if (parser.isSet(QStringLiteral("close-after")))
        faults.closeTcpAfter = intValue(parser, QStringLiteral("close-after"));
    return faults;
}

void printEndpoints(const SimOptions &options, const Simulator &simulator)
{
    if (options.tcpPort >= 0)
        std::printf("tcp: %s:%d\n", options.tcpAddress.c_str(), simulator.tcpPort());
    if (options.serial)
        std::printf("serial: %s\n", simulator.serialDevice().c_str());
    if (!options.udpAddress.empty())
        std::printf("udp: %s:%d\n", options.udpAddress.c_str(), options.udpPort);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trm440-sim"));
    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    const SimOptions options = simOptions(parser);
    Simulator simulator(options);
    simulator.setFaults(simFaults(parser));
    quitOnSignals(app);
    if (!simulator.start()) {
        std::fprintf(stderr, "trm440-sim: %s\n", simulator.error().c_str());
        return 1;
    }
    printEndpoints(options, simulator);
    app.exec();
    simulator.stop();
    return 0;
}
