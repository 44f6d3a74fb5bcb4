// trmctl: command-line front end to the controller library, for scripts and
// service benches. "trmctl <command> [options]"; see usage below.
#include "trmctl/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {
struct Subcommand {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &arguments);
};

const Subcommand kSubcommands[] = {
    {"hex", "load a firmware file (Intel HEX or Motorola S-record) and report what it holds", hexCommand},
};

void printUsage(std::FILE *out)
{
    std::fputs("Usage: trmctl <command> [options]\n"
               "Command-line tool for TR441/TRM440 vacuum controllers.\n"
               "\n"
               "Commands:\n",
               out);
    for (const Subcommand &command : kSubcommands)
        std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    std::fputs("\nRun \"trmctl <command> --help\" for the options of a command.\n", out);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("trmctl");
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    const QString name = arguments.takeFirst();
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        return 0;
    }
    for (const Subcommand &command : kSubcommands)
        if (name == command.name)
            return command.run(arguments);
    std::fprintf(stderr, "trmctl: unknown command \"%s\"\n", qUtf8Printable(name));
    printUsage(stderr);
    return 2;
}
