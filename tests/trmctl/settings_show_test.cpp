// trmctl settings show: a settings file as named fields, run as a process.
#include "device/records.h"
#include "support/child_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {
// What one run of trmctl left behind. The exit code is -1 until run() fills it in.
struct Shown {
    int exitCode = -1;
    std::string out, err;
};

// Runs trmctl on settings files written by the test. No simulator is involved: the command works
// from the file alone.
class SettingsShow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(program()).isExecutable()); }

    static QString program() { return QCoreApplication::applicationDirPath() + "/trmctl"; }

    // Writes the bytes to a file in the test's folder and returns its path for the command line.
    // The QFile is closed when it goes out of scope, so the content is complete before a child
    // reads it. An existing file of that name is replaced.
    QString write(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Runs trmctl to its end and collects both outputs. QProcess buffers them while waiting, so
    // reading them afterwards loses nothing.
    Shown run(const QStringList &arguments)
    {
        ChildProcess process;
        process.start(program(), arguments);
        Shown shown;
        // False also when the program could not be started. After a time-out the child is killed
        // and waited for, so that none is left running. ADD_FAILURE is used since an ASSERT cannot
        // return from a function with a result.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "trmctl did not finish";
        }
        shown.exitCode = process.exitCode();
        shown.out = process.readAllStandardOutput().toStdString();
        shown.err = process.readAllStandardError().toStdString();
        return shown;
    }

    QTemporaryDir dir;
};

// A record whose fields show the different ways of printing. Whatever is not set here is zero,
// reserved bytes included, and appears as 0 in kShown.
SettingsRecord sample()
{
    SettingsRecord r{};
    r.manuHoldTime = 3600;
    r.manuSetpoint = 250.5f;
    r.manuVentAtEnd = 1;
    r.reserved9[0] = 0x11, r.reserved9[2] = 0xFF;
    // The largest 32-bit value: 1193046 hours are 4294965600 s, and the remaining 1695 s are 28
    // min 15 s. The hours must not be cut to two digits.
    r.autoRampTime = 4294967295u;
    r.autoRampPressure = -120.25f;
    r.autoDetectGradient = -100;
    r.autoCycles = 1;
    r.autoMaxSpeed = 50;
    r.progSteps[0] = {90, 800};
    r.progSteps[1] = {3661, 20.5f};
    // Lies beyond progStepCount, which is 2, so the plain display leaves it out and --all shows
    // it.
    r.progSteps[2] = {1, 1};
    r.progCycles = 1;
    r.progStepCount = 2;
    r.multiPressureRise = 50;
    r.cleaningTime = 120;
    r.calPressureHigh = 1013;
    r.hysteresis = 10;
    r.calSensorHigh = 3000;
    r.calSensorLow = 500;
    // 90 s and the 150 s below are no whole minutes, which shows that the minutes are rounded
    // down: 1 min and 2 min.
    r.sleepTime = 90;
    r.waterTime = 150;
    r.coolingMode = 3;
    r.autoStart = 1;
    r.reserved231 = 0x5A;
    return r;
}

// The file is the record's memory as it stands, so field order, byte order and length come
// straight from SettingsRecord.
QByteArray bytesOf(const SettingsRecord &record)
{
    return QByteArray(reinterpret_cast<const char *>(&record), sizeof record);
}

// The complete output for sample(), in record order. Steps appear up to progStepCount, here two of
// them; 3661 s reads 01:01:01. Reserved bytes are printed in hex, so nothing in the file stays
// hidden. A change of sample() has to be followed here.
const char kShown[] =
    "manuHoldTime: 3600 s (01:00:00)\n"
    "manuSetpoint: 250.5 mbar\n"
    "manuVentAtEnd: 1 (Yes)\n"
    "reserved9: 11 00 FF\n"
    "autoRampTime: 4294967295 s (1193046:28:15)\n"
    "autoRampPressure: -120.25 mbar\n"
    "autoDetectGradient: -100 mbar/min\n"
    "autoCycles: 1\n"
    "autoMaxSpeed: 50 %\n"
    "autoVentAtEnd: 0 (No)\n"
    "reserved27: 00\n"
    "progStep1: 90 s (00:01:30), 800 mbar\n"
    "progStep2: 3661 s (01:01:01), 20.5 mbar\n"
    "progCycles: 1\n"
    "progStepCount: 2\n"
    "progVentAtEnd: 0 (No)\n"
    "reserved191: 00\n"
    "multiSetpoint: 0 mbar\n"
    "multiPressureRise: 50 mbar/min\n"
    "multiOvertravelTime: 0 s (00:00:00)\n"
    "reserved202: 00 00\n"
    "cleaningTime: 120 s (00:02:00)\n"
    "reserved206: 00 00\n"
    "calPressureHigh: 1013 mbar\n"
    "calPressureLow: 0 mbar\n"
    "hysteresis: 10 mbar\n"
    "calSensorHigh: 3000\n"
    "calSensorLow: 500\n"
    "sleepTime: 90 s (1 min)\n"
    "waterTime: 150 s (2 min)\n"
    "coolingMode: 3 (none)\n"
    "allowVent: 0 (No)\n"
    "autoStart: 1 (Yes)\n"
    "reserved231: 5A\n";
}

TEST_F(SettingsShow, NamedFieldsInRecordOrder)
{
    const QString file = write("a.trm", bytesOf(sample()));
    const Shown shown = run({"settings", "show", file});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    // Compares the whole text, so an additional, missing or moved line fails as well.
    EXPECT_EQ(shown.out, kShown);
}

TEST_F(SettingsShow, AllShowsTheUnusedStepsToo)
{
    const QString file = write("a.trm", bytesOf(sample()));
    const Shown shown = run({"settings", "show", "--all", file});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    std::string expected = kShown;
    // Step 3 holds what an earlier program left: only --all shows it.
    std::string unused = "progStep3: 1 s (00:00:01), 1 mbar\n";
    // Steps 4 to 20 were never set in sample(), so they are shown as zeros.
    for (int step = 4; step <= 20; ++step)
        unused += "progStep" + std::to_string(step) + ": 0 s (00:00:00), 0 mbar\n";
    // The hidden steps belong right after progStep2, which is where the progCycles line starts in
    // kShown.
    expected.insert(expected.find("progCycles:"), unused);
    EXPECT_EQ(shown.out, expected);
}

TEST_F(SettingsShow, ProfileAndFileLengths)
{
    QByteArray longer = bytesOf(sample());
    // 232 + 68 = 300 bytes. The added 7F bytes must not show up: reserved231, the last field,
    // still reads 5A.
    longer.append(68, '\x7F');
    const QString longFile = write("long.trm", longer);
    const QString shortFile = write("short.trm", QByteArray(100, '\x01'));
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string find;  // in stdout, or stderr when failing
    };
    // The two profiles read the same stored number differently: 90 is "90 s (1 min)" by default
    // and "90 min" with 1.15. A file that is too short or missing ends with status 2.
    const Case cases[] = {
        {{"settings", "show", longFile}, 0, "reserved231: 5A\n"},
        {{"--profile", "1.15", "settings", "show", longFile}, 0, "sleepTime: 90 min\n"},
        {{"settings", "show", shortFile}, 2, ": 100 bytes, a settings file has 232"},
        {{"settings", "show", dir.filePath("missing.trm")}, 2, "missing.trm: cannot be read (No such file or directory)"},
        {{"settings", "show", "--help"}, 0, "Usage: trmctl settings show FILE.trm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Shown shown = run(c.arguments);
        EXPECT_EQ(shown.exitCode, c.exitCode);
        // A result is looked for on stdout and a refusal on stderr, so a text on the wrong stream
        // fails.
        const std::string &where = c.exitCode == 0 ? shown.out : shown.err;
        EXPECT_NE(where.find(c.find), std::string::npos) << where;
    }
}

// What no control of the editor can hold is printed as the file holds it.
TEST_F(SettingsShow, ValuesOutsideTheEditorsRangesAsTheyAre)
{
    // Starts from the valid sample and changes single fields, so a failing line points to one
    // value. Step 1 keeps its 90 s while its pressure becomes NaN.
    SettingsRecord record = sample();
    record.manuHoldTime = 4294967295u;
    record.manuSetpoint = std::numeric_limits<float>::quiet_NaN();
    record.autoRampPressure = -std::numeric_limits<float>::infinity();
    record.autoDetectGradient = 1;
    record.autoCycles = 0;
    record.autoMaxSpeed = 255;
    // More steps than the record has room for. The command still succeeds, and names the limit of
    // 20 next to the number.
    record.progStepCount = 37;
    record.progCycles = 101;
    record.multiPressureRise = std::numeric_limits<float>::max();
    record.multiOvertravelTime = 65535;
    record.hysteresis = std::numeric_limits<float>::infinity();
    record.sleepTime = 65535;
    record.waterTime = 18060;
    record.progSteps[0].stepPressure = std::numeric_limits<float>::quiet_NaN();
    record.progSteps[1] = {4294967295u, -std::numeric_limits<float>::infinity()};
    const QString file = write("outside.trm", bytesOf(record));
    const Shown shown = run({"settings", "show", file});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // Each text ends with its line break, so the value is compared to its end. 65535 s is 18 h 12
    // min 15 s, or 1092 whole minutes for sleepTime; 18060 s is 301 min.
    for (const char *line : {"manuHoldTime: 4294967295 s (1193046:28:15)\n", "manuSetpoint: nan mbar\n",
                             "autoRampPressure: -inf mbar\n", "autoDetectGradient: 1 mbar/min\n", "autoCycles: 0\n",
                             "autoMaxSpeed: 255 %\n", "progStepCount: 37 (more than the 20 steps of a record)\n",
                             "progCycles: 101\n", "multiPressureRise: 3.4028235e+38 mbar/min\n",
                             "multiOvertravelTime: 65535 s (18:12:15)\n", "hysteresis: inf mbar\n",
                             "sleepTime: 65535 s (1092 min)\n", "waterTime: 18060 s (301 min)\n",
                             "progStep1: 90 s (00:01:30), nan mbar\n",
                             "progStep2: 4294967295 s (1193046:28:15), -inf mbar\n"}) {
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << " in\n" << shown.out;
    }
}
