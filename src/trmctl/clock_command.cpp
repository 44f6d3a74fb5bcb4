// trmctl clock-set: the controller's clock to the computer's local time.
#include "trmctl/commands.h"
#include "trmctl/session.h"

#include "device/access.h"
#include "device/commands.h"

#include <QDateTime>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl clock-set LINK-OPTIONS\n"
    "Sets the controller's clock to this computer's local date and time. Needs\n"
    "the admin access level; the admin password is asked for when the\n"
    "controller does not grant it yet.\n"
    "Exit status: 0 set, 1 refused or failed, 2 usage error, 3 no link.\n"
    "\n";
}

int clockSetCommand(const QStringList &arguments)
{
    DeviceSession session("clock-set", kHelp);
    // A set value ends the command even when the status in it is 0, whereas openLink's 0 means
    // carry on.
    if (const auto status = session.parse(arguments, 0))
        return *status;
    if (const int status = session.openLink())
        return status;
    // The admin level has to be granted before the clock command is sent.
    if (session.controller().Dive_SetAdmin(kLevelAdmin) != 0)
        return kExitFailed;
    // Date and time come from one reading. Two readings around midnight could pair the old day
    // with 00:00:00 and set the clock a day back.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    if (session.controller().Dive_SetClock(date.day(), date.month(), date.year(), time.hour(), time.minute(), time.second()) != 0)
        return session.error("Set clock failed");
    return kExitOk;
}
