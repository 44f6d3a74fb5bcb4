/*
 * Decides from the venting settings whether a mode may start, telling the user a note where one
 * applies; only self cleaning can be refused.
 */
#include "device/mode_start.h"

#include "device/messages.h"
#include "platform/profile.h"

namespace {
// A mode without its own vent-at-end setting, such as cleaning, gives false.
bool ventsAtFinish(const SettingsRecord &settings, int mode)
{
    return (mode == kModeManual && settings.manuVentAtEnd) || (mode == kModeAuto && settings.autoVentAtEnd) ||
           (mode == kModeProgram && settings.progVentAtEnd);
}
}

bool ventingAllowsStart(Link &link, const SettingsRecord &settings, int mode)
{
    if (settings.allowVent) {
        if (ventsAtFinish(settings, mode))
            Hinweis(link, " Vent at finish!");
        return true;
    }
    if (mode == kModeCleaning && !isProfile115()) {
        Hinweis(link, "Vent not allowed!");
        return false;
    }
    return true;
}
