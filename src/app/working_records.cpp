/*
 * Defines the two shared records and can reset both together.
 */
#include "app/working_records.h"

SettingsRecord workingSettings{};
FactoryRecord workingFactory{};

void resetWorkingRecords()
{
    workingSettings = SettingsRecord{};
    workingFactory = FactoryRecord{};
}
