// trmctl info: who the controller is and how it is.
#include "trmctl/commands.h"
#include "trmctl/session.h"

#include "device/time_texts.h"
#include "device/commands.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl info LINK-OPTIONS\n"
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
    "Exit status: 0 all read, 1 a read failed (or the boot loader runs), 2 usage\n"
    "error, 3 no link.\n"
    "\n";
constexpr int kVersionTextSize = 180;
constexpr int kErrorRoom = 40;

void printVersion(const std::string &text)
{
    const size_t lineEnd = text.find('\n');
    std::printf("version: %s\n", text.substr(0, lineEnd).c_str());
    if (lineEnd == std::string::npos)
        return;
    std::string notice = text.substr(lineEnd + 1);
    for (char &c : notice)
        if (c == '\n')
            c = ' ';
    std::printf("notice: %s\n", notice.c_str());
}
}

int infoCommand(const QStringList &arguments)
{
    DeviceSession session("info", kHelp);
    if (const auto status = session.parse(arguments, 0))
        return *status;
    if (const int status = session.openLink())
        return status;

    char version[kVersionTextSize];
    if (session.controller().Dive_ReadVersion(version, sizeof version) != 0)
        return session.error("Read version failed");
    char hardware[kVersionTextSize];
    if (session.controller().Dive_GetHWver(hardware, sizeof hardware) != 0)
        return session.error("Read hardware version failed");
    char mac[kMacTextSize];
    if (session.controller().Dive_GetMAC(mac, sizeof mac) != 0)
        return session.error("Read MAC address failed");
    int runtime = 0;
    if (session.controller().Dive_GetRuntime(runtime) != 0) {
        // The boot loader answers who it is and refuses the application's commands.
        const std::optional<ExchangeFailure> &refusal = session.report().lastRefusal();
        if (!refusal || refusal->cmd != kCmdReadRuntime)
            return session.error("Read operating time failed");
        printVersion(version);
        std::printf("hardware: %s\n", hardware);
        std::printf("mac: %s\n", mac);
        std::printf("state: boot loader\n");
        return session.fail(QStringLiteral("the controller is in its boot loader: the application does not run"),
                            kExitFailed);
    }
    int32_t errors[kErrorRoom];
    int count = kErrorRoom;
    if (session.controller().Dive_GetErrorList(errors, count, 0) != 0)
        return session.error("Read errorList failed");

    printVersion(version);
    std::printf("hardware: %s\n", hardware);
    std::printf("mac: %s\n", mac);
    std::printf("runtime: %d s (%s)\n", runtime, secToHMSstring(runtime).c_str());
    std::printf("errors: %d\n", count);
    for (int i = 0; i < count; ++i)
        std::printf("Err%d: 0x%08X\n", i, uint32_t(errors[i]));
    return kExitOk;
}
