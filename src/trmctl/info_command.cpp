// trmctl info: who the controller is and how it is.
#include "trmctl/commands.h"
#include "trmctl/json_lines.h"
#include "trmctl/session.h"

#include "device/time_texts.h"
#include "device/commands.h"
#include "platform/text.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl info [--json] LINK-OPTIONS\n"
    "Prints what the controller tells about itself, one \"key: value\" line each:\n"
    "  version: identity and versions (\"<identity> SV<software> HV<hardware> BV<boot loader>\")\n"
    "  notice:  the controller's notice text\n"
    "  hardware: the hardware version text\n"
    "  mac:     the MAC address, XX:XX:XX:XX:XX:XX\n"
    "  runtime: the operating time in seconds, and as hh:mm:ss\n"
    "  errors:  the number of codes in the error list, followed by one line\n"
    "           \"Err<i>: 0x<8 hex digits>\" per code\n"
    "A controller in its boot loader tells who it is but refuses the rest: after\n"
    "version, notice, hardware and mac the line \"state: boot loader\" says so.\n"
    "--json prints one JSON object instead, with the same keys: version, notice,\n"
    "hardware and mac as texts, runtime in seconds, errors as a list of the codes\n"
    "(unsigned numbers), or state \"boot loader\" in place of runtime and errors.\n"
    "Exit status: 0 all read, 1 a read failed (or the boot loader runs), 2 usage\n"
    "error, 3 no link.\n"
    "\n";
constexpr int kVersionTextSize = 180;
constexpr char kNoticeStart[] = "\n(c) ";
constexpr int kErrorRoom = 40;

// What the controller told, printed as text or as one JSON object.
struct Info {
    std::string version;
    std::string hardware;
    std::string mac;
    std::optional<int> runtime;  // none in the boot loader
    std::vector<int32_t> errors;
};

// The version text before its notice, and the notice ("(c) ...") with line breaks
// as blanks. A line break in the controller's other texts stays in the version.
std::pair<std::string, std::optional<std::string>> versionLines(const std::string &text)
{
    const size_t noticeAt = text.find(kNoticeStart);
    if (noticeAt == std::string::npos)
        return {text, std::nullopt};
    std::string notice = text.substr(noticeAt + 1);
    std::replace(notice.begin(), notice.end(), '\n', ' ');
    return {text.substr(0, noticeAt), notice};
}

// A controller's text as a terminal can show it: its Latin-1 characters, control
// characters as escapes, so every field stays on its line.
std::string shown(const std::string &bytes) { return TerminalSafe(Latin1ToUtf8(bytes)); }

void printText(const Info &info)
{
    const auto [version, notice] = versionLines(info.version);
    std::printf("version: %s\n", shown(version).c_str());
    if (notice)
        std::printf("notice: %s\n", shown(*notice).c_str());
    std::printf("hardware: %s\n", shown(info.hardware).c_str());
    std::printf("mac: %s\n", shown(info.mac).c_str());
    if (!info.runtime) {
        std::printf("state: boot loader\n");
        return;
    }
    std::printf("runtime: %d s (%s)\n", *info.runtime, secToHMSstring(*info.runtime).c_str());
    std::printf("errors: %zu\n", info.errors.size());
    for (size_t i = 0; i < info.errors.size(); ++i)
        std::printf("Err%zu: 0x%08X\n", i, uint32_t(info.errors[i]));
}

void printJson(const Info &info)
{
    const auto [version, notice] = versionLines(info.version);
    QJsonObject object{{"version", controllerText(version)},
                       {"hardware", controllerText(info.hardware)},
                       {"mac", controllerText(info.mac)}};
    if (notice)
        object.insert("notice", controllerText(*notice));
    if (!info.runtime) {
        object.insert("state", "boot loader");
        printJsonLine(object);
        return;
    }
    object.insert("runtime", *info.runtime);
    QJsonArray errors;
    for (int32_t code : info.errors)
        errors.append(qint64(uint32_t(code)));
    object.insert("errors", errors);
    printJsonLine(object);
}
}

int infoCommand(const QStringList &arguments)
{
    DeviceSession session("info", kHelp);
    session.offerJson();
    if (const auto status = session.parse(arguments, 0))
        return *status;
    if (const int status = session.openLink())
        return status;

    Info info;
    char text[kVersionTextSize];
    if (session.controller().Dive_ReadVersion(text, sizeof text) != 0)
        return session.error("Read version failed");
    info.version = text;
    if (session.controller().Dive_GetHWver(text, sizeof text) != 0)
        return session.error("Read hardware version failed");
    info.hardware = text;
    char mac[kMacTextSize];
    if (session.controller().Dive_GetMAC(mac, sizeof mac) != 0)
        return session.error("Read MAC address failed");
    info.mac = mac;
    const auto print = [&session](const Info &told) { session.json() ? printJson(told) : printText(told); };
    int runtime = 0;
    if (session.controller().Dive_GetRuntime(runtime) != 0) {
        // The boot loader answers who it is and refuses the application's commands.
        const std::optional<ExchangeFailure> &refusal = session.report().lastRefusal();
        if (!refusal || refusal->cmd != kCmdReadRuntime)
            return session.error("Read operating time failed");
        print(info);
        return session.fail(QStringLiteral("the controller is in its boot loader: the application does not run"),
                            kExitFailed);
    }
    info.runtime = runtime;
    int32_t errors[kErrorRoom];
    int count = kErrorRoom;
    if (session.controller().Dive_GetErrorList(errors, count, 0) != 0)
        return session.error("Read errorList failed");
    info.errors.assign(errors, errors + count);
    print(info);
    return kExitOk;
}
