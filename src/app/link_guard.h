#pragma once

#include "app/current_link.h"
#include "link/link.h"
#include "ui/ui.h"

// A button that talks to the controller acts on its press, and only while a link
// is open; with none it does nothing at all, not even a box.
inline bool pressedOnline(int event) { return event == EVENT_COMMIT && linkOpen(); }
