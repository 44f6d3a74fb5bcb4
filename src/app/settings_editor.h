#pragma once

#include "device/records.h"

// The settings editor on the main panel.

// Shows the settings record on the editor's controls.
void TRMDatAnz(SettingsRecord record);
