#pragma once

#include "device/records.h"

// The program's working copies of the two records, one each for the whole run,
// zero-filled until the first read.
extern SettingsRecord workingSettings;
extern FactoryRecord workingFactory;
void resetWorkingRecords();
