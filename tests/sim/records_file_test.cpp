// The settings and factory records kept in files: loaded at start, written
// through on every change, refused when a file does not hold a record.
#include "device_records.h"

#include "sim_fixture.h"
#include "support/file_faults.h"
#include "support/refused_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace simtest;

// The bytes are copied straight from memory, padding included, so the comparisons hold only while
// the struct has the layout of the payload and the file.
template <typename Record>
Bytes bytesOfRecord(const Record &record)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    return {bytes, bytes + sizeof record};
}

// A file that does not exist gives an empty result, so a comparison against a record fails instead
// of throwing.
Bytes fileBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the whole content is on disk before a simulator
// is started on it.
void writeFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

class SimRecordFiles : public SimDeviceTest {
protected:
    std::string settingsPath() const { return dir.filePath(QStringLiteral("settings.trm")).toStdString(); }
    std::string factoryPath() const { return dir.filePath(QStringLiteral("factory.bin")).toStdString(); }

    // Both paths lie in the fixture's temporary directory, so a second start in the same test
    // finds what the first one left.
    SimOptions withFiles() const
    {
        SimOptions options = defaultOptions();
        options.settingsFile = settingsPath();
        options.factoryFile = factoryPath();
        return options;
    }
};

TEST_F(SimRecordFiles, LoadedAtStartAndWrittenOnChange)
{
    SettingsRecord settings = SimRecords::defaultSettings();
    settings.manuSetpoint = 123;
    // A non-zero reserved byte shows that the record is kept whole, not just the fields with a
    // meaning.
    settings.reserved231 = 0x5C;
    writeFile(settingsPath(), bytesOfRecord(settings));
    // SetUp has already started a simulator without record files; this replaces it, so the file
    // has to be written first.
    startSim(withFiles());
    EXPECT_EQ(talk(0x0101)->payload, bytesOfRecord(settings));
    EXPECT_FALSE(std::ifstream(factoryPath()).good());   // untouched until it changes

    grant(2);
    settings.hysteresis = 42;
    ASSERT_EQ(talk(0x0100, bytesOfRecord(settings))->cmd, 0x0100);
    EXPECT_EQ(fileBytes(settingsPath()), bytesOfRecord(settings));

    FactoryRecord factory = SimRecords::defaultFactory();
    factory.numMot = 2;
    unlockFactory();
    ASSERT_EQ(talk(0x0601, bytesOfRecord(factory))->cmd, 0x0601);
    EXPECT_EQ(fileBytes(factoryPath()), bytesOfRecord(factory));

    // The new simulator has nothing but the files to take these records from, so equal replies
    // prove that the changes outlive the process state.
    startSim(withFiles());
    EXPECT_EQ(talk(0x0101)->payload, bytesOfRecord(settings));
    EXPECT_EQ(talk(0x0600)->payload, bytesOfRecord(factory));
}

TEST_F(SimRecordFiles, ResetToFactoryTakesTheFactoryCalibration)
{
    FactoryRecord factory = SimRecords::defaultFactory();
    factory.factCalPressureHigh = 990;
    factory.factCalSensorLow = 410;
    writeFile(factoryPath(), bytesOfRecord(factory));
    SettingsRecord settings = SimRecords::defaultSettings();
    settings.manuSetpoint = 321;
    writeFile(settingsPath(), bytesOfRecord(settings));
    startSim(withFiles());
    grant(2);
    ASSERT_EQ(talk(0x040C)->cmd, 0x040C);

    // The expected record starts from the defaults, so the setpoint of 321 must be gone, and only
    // the calibration comes from the factory record: 990 and 410.
    SettingsRecord expected = SimRecords::defaultSettings();
    expected.calPressureHigh = 990;
    expected.calSensorLow = 410;
    EXPECT_EQ(talk(0x0101)->payload, bytesOfRecord(expected));
    EXPECT_EQ(fileBytes(settingsPath()), bytesOfRecord(expected));
}

// The disk fills up while a record is written through: the file keeps the record
// before, whole, and nothing is left beside it; so does the flash dump.
TEST_F(SimRecordFiles, AWriteThatFailsPartWayKeepsTheRecordBefore)
{
    SettingsRecord settings = SimRecords::defaultSettings();
    writeFile(settingsPath(), bytesOfRecord(settings));
    startSim(withFiles());
    grant(2);
    SettingsRecord changed = settings;
    changed.hysteresis = 42;
    const std::string dump = dir.filePath(QStringLiteral("flash.bin")).toStdString();
    {
        const FileSizeLimit limit(100);
        ASSERT_EQ(talk(0x0100, bytesOfRecord(changed))->cmd, 0x0100);
        EXPECT_FALSE(sim->dumpFlash(dump));
    }
    EXPECT_EQ(fileBytes(settingsPath()), bytesOfRecord(settings));
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"settings.trm", "trm440.ini"}));
}

TEST_F(SimRecordFiles, AFileOfTheWrongSizeStopsTheStart)
{
    writeFile(settingsPath(), Bytes(231, 0));
    peer.reset();
    // Built directly because startSim asserts that the start succeeds. The message has to name
    // both the file and the size found, 231 bytes.
    sim = std::make_unique<Simulator>(withFiles());
    EXPECT_FALSE(sim->start());
    EXPECT_NE(sim->error().find(settingsPath()), std::string::npos) << sim->error();
    EXPECT_NE(sim->error().find("231"), std::string::npos) << sim->error();
}

} // namespace

namespace {
// What is no record file stops the start, naming the file and the reason.
TEST_F(SimRecordFiles, WhatIsNoFileStopsTheStart)
{
    peer.reset();
    for (const RefusedFile &file : refusedFiles(dir.path(), int64_t(sizeof(SettingsRecord)))) {
        SCOPED_TRACE(file.kind);
        SimOptions options = defaultOptions();
        options.settingsFile = file.path.toStdString();
        sim = std::make_unique<Simulator>(options);
        EXPECT_FALSE(sim->start());
        EXPECT_EQ(sim->error(), file.path.toStdString() + file.reason);
    }
}
} // namespace
