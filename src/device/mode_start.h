#pragma once

#include "device/records.h"

class Link;

// The controller's modes, as Dive_SetMode and Dive_ReadSystemState give them.
enum ControllerMode : int {
    kModeStop = 0,
    kModeManual = 1,
    kModeAuto = 2,
    kModeProgram = 3,
    kModeCleaning = 5,
};

// The venting rules of the controller's settings before mode starts, as the start
// button and trmctl mode apply them: with venting allowed, " Vent at finish!" is
// noted when the mode vents at its end; without, self cleaning may not start
// ("Vent not allowed!"; profile 1.22 only). Notes are told on link. False when
// the start must not go on.
bool ventingAllowsStart(Link &link, const SettingsRecord &settings, int mode);
