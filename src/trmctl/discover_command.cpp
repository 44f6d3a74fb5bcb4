// trmctl discover: the controllers on the local networks.
#include "trmctl/commands.h"
#include "trmctl/json_lines.h"
#include "trmctl/session.h"

#include "device/discovery.h"
#include "platform/text.h"

#include <cstdio>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl discover [--json]\n"
    "Broadcasts the controllers' discovery request from every network address of\n"
    "this computer and prints one line per answer: its address and its name,\n"
    "separated by a blank (\"10.0.0.17 TR441\"). No answer prints nothing.\n"
    "Answers that are empty or no name (control characters) are dropped; their\n"
    "number is told on stderr.\n"
    "--json prints one JSON object per answer instead:\n"
    "{\"address\":\"10.0.0.17\",\"name\":\"TR441\"}.\n"
    "Exit status: 0 searched, 1 the search failed (no network address, or a\n"
    "UDP error), 2 usage error.\n";
}

// Parses the options, searches once and prints what the list holds, then turns the sign of the
// search's result into the exit status.
int discoverCommand(const QStringList &arguments)
{
    DeviceSession session("discover", kHelp, false);
    session.offerJson();
    if (const auto status = session.parse(arguments, 0))
        return *status;
    // Zeroed, so that count and dropped are 0 until the search sets them.
    UdpDeviceList list{};
    const int result = Dive_SearchUdp(session.link(), list);
    // Answers found are printed even when the search returned an error. The plain form converts
    // from Latin-1 before escaping: byte 0xE9 becomes "é", where as raw UTF-8 it would be invalid
    // and shown as an escape, while byte 0x1B still comes out as "\x1b".
    for (int i = 0; i < list.count; ++i)
        if (session.json())
            printJsonLine({{"address", QString::fromLatin1(list.addr[i])}, {"name", controllerText(list.name[i])}});
        else
            std::printf("%s %s\n", list.addr[i], TerminalSafe(Latin1ToUtf8(list.name[i])).c_str());
    // Dropped answers do not change the exit status.
    if (list.dropped > 0)
        session.note(QStringLiteral("%1 %2 dropped: empty or no name").arg(list.dropped)
                         .arg(list.dropped == 1 ? "answer" : "answers"));
    // Failures have been reported by the search itself.
    return result < 0 ? kExitFailed : kExitOk;
}
