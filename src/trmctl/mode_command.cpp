// trmctl mode N / stop: start and stop the controller's modes as the start
// button of the measurement view does.
#include "trmctl/commands.h"
#include "trmctl/session.h"

#include "device/access.h"
#include "device/commands.h"
#include "device/mode_start.h"
#include "platform/profile.h"

namespace {
constexpr const char *kModeHelp =
    "Usage: trmctl mode N LINK-OPTIONS\n"
    "Starts mode N: 1 manual, 2 automatic, 3 program, 5 self cleaning, as the\n"
    "start button of the program does: the controller must be idle; the user\n"
    "access level is obtained first (the user password is asked for when the\n"
    "controller does not grant it yet; profile 1.22 only); the venting rules\n"
    "of the controller's settings apply (\" Vent at finish!\" is noted, self\n"
    "cleaning without \"Allow System to Vent\" is refused in profile 1.22).\n"
    "Exit status: 0 started, 1 refused or failed, 2 usage error, 3 no link.\n"
    "\n";
constexpr const char *kStopHelp =
    "Usage: trmctl stop LINK-OPTIONS\n"
    "Stops the running mode of the controller (sends mode 0).\n"
    "Exit status: 0 stopped, 1 failed, 2 usage error, 3 no link.\n"
    "\n";
// Keeps out 4, and also 0, which is what stopCommand sends to end a mode.
bool startableMode(int mode)
{
    return mode == kModeManual || mode == kModeAuto || mode == kModeProgram || mode == kModeCleaning;
}

int startMode(DeviceSession &session, int mode)
{
    int state = 0;
    if (session.controller().Dive_ReadSystemState(state) != 0)
        state = 0;
    if (state != 0)
        return session.error("Not allowed in active mode!");
    if (!isProfile115() && session.controller().Dive_SetAdmin(kLevelUser) != 0)
        return kExitFailed;
    SettingsRecord settings{};
    if (session.controller().Dive_ReadSettings(settings) != 0)
        return session.error("Read settings failed");
    if (!ventingAllowsStart(session.link(), settings, mode))
        return kExitFailed;
    if (session.controller().Dive_SetMode(mode) != 0)
        return session.error("Set MODE failed!");
    return kExitOk;
}
}

int modeCommand(const QStringList &arguments)
{
    DeviceSession session("mode", kModeHelp);
    if (const auto status = session.parse(arguments, 1))
        return *status;
    bool ok = false;
    const int mode = session.positional().at(0).toInt(&ok);
    // parse has insisted on exactly one positional argument, so at(0) above exists. Text such as
    // "2x" clears ok. The check comes before openLink, so a wrong N gives status 2 without any
    // connection being tried.
    if (!ok || !startableMode(mode))
        return session.usageError("N is 1, 2, 3 or 5");
    if (const int status = session.openLink())
        return status;
    return startMode(session, mode);
}

int stopCommand(const QStringList &arguments)
{
    DeviceSession session("stop", kStopHelp);
    if (const auto status = session.parse(arguments, 0))
        return *status;
    if (const int status = session.openLink())
        return status;
    if (session.controller().Dive_SetMode(kModeStop) != 0)
        return session.error("Set MODE failed!");
    return kExitOk;
}
