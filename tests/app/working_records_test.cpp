// The program's working records start, and are reset, zero-filled.
#include "app/working_records.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Records, WorkingRecordsResetToZero)
{
    workingSettings.progStepCount = 5;
    workingFactory.numMot = 3;
    resetWorkingRecords();
    const SettingsRecord zeroSettings{};
    const FactoryRecord zeroFactory{};
    EXPECT_EQ(std::memcmp(&workingSettings, &zeroSettings, sizeof zeroSettings), 0);
    EXPECT_EQ(std::memcmp(&workingFactory, &zeroFactory, sizeof zeroFactory), 0);
}
