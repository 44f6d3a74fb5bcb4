// Stands in for the settings editor until it is merged; delete this file then.
#include "app/settings_editor.h"

void TRMDatAnz(SettingsRecord) {}
