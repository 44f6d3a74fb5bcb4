// trmctl: command-line front end to the controller library, for scripts and
// service benches. "trmctl [link options] <command> [options]"; see usage below.
#include "trmctl/commands.h"
#include "trmctl/output_check.h"
#include "trmctl/session.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {
// run receives the leading link options followed by everything after the command name, and its
// result becomes the exit status once checkedOutput has looked at it.
struct Subcommand {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &arguments);
    bool offline = false;   // talks to no controller: needs no application object
};

const Subcommand kSubcommands[] = {
    {"discover", "list the controllers on the local networks (address and name)", discoverCommand},
    {"info", "print the controller's versions, hardware version, MAC, operating time, errors", infoCommand},
    {"settings", "read the controller's settings into a .trm file, send or show a .trm file", settingsCommand},
    {"pressure", "print pressure and setpoint as CSV lines at an interval", pressureCommand},
    {"record", "record a run (pressure, setpoint, state) into a CSV file; \"record show\" reads one", recordCommand},
    {"mode", "start a mode (1 manual, 2 automatic, 3 program, 5 self cleaning)", modeCommand},
    {"stop", "stop the running mode", stopCommand},
    {"clock-set", "set the controller's clock to this computer's time", clockSetCommand},
    {"logs", "list the controller's log files, save them as .trl text files, delete them", logsCommand},
    {"hex", "load a firmware file (Intel HEX or Motorola S-record) and report what it holds", hexCommand, true},
    {"flash", "boot loader: write [--verify], verify, read [--from --length] the flash; exit", flashCommand},
};

// Link options may come before the command; they are handed on to it.
const QStringList kOptionsWithValue = {"--port", "--host", "--tcp-port", "--profile", "--password-file"};

// --help and --version are kept out so that main meets them in the place of the command name.
// Taken as link options, "trmctl --help" would be left without a command and end with status 2
// instead of 0.
bool isLeadingOption(const QString &argument)
{
    return argument.startsWith("--") && argument != "--help" && argument != "--version";
}

void printUsage(std::FILE *out)
{
    std::fputs("Usage: trmctl [LINK-OPTIONS] <command> [options]\n"
               "Command-line tool for TR441/TRM440 vacuum controllers.\n"
               "\n"
               "Commands:\n",
               out);
    for (const Subcommand &command : kSubcommands)
        std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    std::fputs("\n", out);
    std::fputs(kLinkOptionsHelp, out);
    std::fputs("\n"
               "Output option:\n"
               "  --json              JSON Lines instead of the text (info, pressure,\n"
               "                      record show, settings show, logs list, discover)\n"
               "\n"
               "Exit status: 0 success, 1 the controller refused or a request failed,\n"
               "2 usage error or file error (standard output too), 3 the link could\n"
               "not be opened.\n"
               "Errors go to stderr with the texts the program shows (\"Error: ...\").\n"
               "Run \"trmctl <command> --help\" for the options of a command,\n"
               "\"trmctl --version\" for the version.\n",
               out);
}

// Offline commands run without the application object, whose set-up would cost a
// short command a noticeable part of its time.
int runCommand(const Subcommand &command, const QStringList &arguments, int argc, char **argv)
{
    if (command.offline)
        return command.run(arguments);
    // Has to be constructed before setlocale below, or its own locale set-up would undo that call.
    // Under a locale with a decimal comma, printf would write 0.5 as 0,5 and split one CSV field
    // into two. The object lives until the command returns.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("trmctl");
    // The application object takes the environment's locale; trmctl's numbers are C's.
    std::setlocale(LC_NUMERIC, "C");
    return command.run(arguments);
}

// A command whose output was lost has failed, whatever it did.
int checkedOutput(int status)
{
    // The check runs first, so buffered output is flushed whatever the status is. Only a success
    // is turned into 2; a command that already failed with 1 or 3 keeps its more telling status.
    if (!standardOutputWritten() && status == kExitOk)
        return kExitUsage;
    return status;
}
}

// Splits the arguments into leading link options, command name and the rest. For "trmctl --port 3
// mode 1", leading becomes {--port, 3}, the name is mode, and modeCommand receives {--port, 3, 1}.
int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A missing command is a usage error, so the text goes to stderr with status 2; usage that was
    // asked for goes to stdout with status 0.
    if (arguments.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    QStringList leading;
    while (!arguments.isEmpty() && isLeadingOption(arguments.first())) {
        const QString option = arguments.takeFirst();
        leading << option;
        // Only the spelling with a separate value matches the list. "--port=3" carries its value
        // already and leaves the next argument alone. Options not in the list are passed on too,
        // for the command's parser to accept or refuse.
        if (kOptionsWithValue.contains(option) && !arguments.isEmpty())
            leading << arguments.takeFirst();
    }
    if (arguments.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    const QString name = arguments.takeFirst();
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        return checkedOutput(kExitOk);
    }
    if (name == "--version") {
        std::printf("trmctl %s\n", TRM_VERSION);
        return checkedOutput(kExitOk);
    }
    for (const Subcommand &command : kSubcommands)
        if (name == command.name)
            return checkedOutput(runCommand(command, leading + arguments, argc, argv));
    std::fprintf(stderr, "trmctl: unknown command \"%s\"\n", qUtf8Printable(name));
    printUsage(stderr);
    return 2;
}
