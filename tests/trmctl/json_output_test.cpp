// trmctl --json as a script reads it: every line parsed by a JSON parser and each
// field compared with what the simulator holds, under the C and a comma locale.
#include "device/records.h"
#include "device/run_record.h"
#include "link/link.h"
#include "simulator.h"
#include "support/child_process.h"
#include "support/comma_locale.h"
#include "support/log_samples.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
// JSON has no number for these values, so the tests expect them as the texts "nan", "inf" and
// "-inf".
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Every line of out as a JSON object; a line that is none fails the test.
std::vector<QJsonObject> jsonLines(const std::string &out)
{
    std::vector<QJsonObject> objects;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // UTF-8 throughout, no control character left unescaped.
        EXPECT_EQ(QString::fromUtf8(line).toStdString(), line);
        // The cast matters where char is signed: the first byte of a UTF-8 µ, 0xC2, would be -62
        // and count as a control character.
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return uint8_t(c) < 0x20; })) << line;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line << ": " << error.errorString().toStdString();
        EXPECT_TRUE(document.isObject()) << line;
        // A line that failed to parse still adds an empty object, so indexes into the result keep
        // matching line numbers.
        objects.push_back(document.object());
    }
    // getline gives the same last line with or without its newline, so the missing end of a
    // cut-off output has to be looked for separately.
    EXPECT_TRUE(out.empty() || out.back() == '\n') << out;
    return objects;
}

// A number the JSON holds as a number, exactly.
void expectNumber(const QJsonObject &object, const char *key, double expected)
{
    SCOPED_TRACE(key);
    ASSERT_TRUE(object.contains(key));
    ASSERT_TRUE(object.value(key).isDouble()) << QJsonDocument(object).toJson().toStdString();
    // Exact comparison is fine for the 32-bit integers passed here, since a double holds every
    // integer up to 2^53.
    EXPECT_EQ(object.value(key).toDouble(), expected);
}

// A float, given as the shortest text that reads back as it; a non-finite one as its text.
void expectFloat(const QJsonObject &object, const char *key, float expected)
{
    SCOPED_TRACE(key);
    // NaN is unequal even to itself, so it can't go through the numeric comparison below and is
    // recognised by its text.
    if (std::isnan(expected))
        EXPECT_EQ(object.value(key).toString(), "nan");
    else if (std::isinf(expected))
        EXPECT_EQ(object.value(key).toString(), expected < 0 ? "-inf" : "inf");
    else {
        ASSERT_TRUE(object.value(key).isDouble()) << key;
        // The value is narrowed before comparing. The text 12.3 parses to the double nearest 12.3,
        // while 12.3f widened is about 12.30000019; both become the same float.
        EXPECT_EQ(float(object.value(key).toDouble()), expected);
    }
}

void expectText(const QJsonObject &object, const char *key, const QString &expected)
{
    SCOPED_TRACE(key);
    // toString() yields an empty string for a missing key or a null, so the type check keeps those
    // apart from a real empty text.
    ASSERT_TRUE(object.value(key).isString()) << QJsonDocument(object).toJson().toStdString();
    EXPECT_EQ(object.value(key).toString(), expected);
}

// The example lines of the man page under the item that starts with heading (as
// the page writes it: ".B info \\-\\-json"): each object one line, its broken lines
// joined; "..." stands for the keys left out.
std::vector<QByteArray> manPageExample(const std::string &heading)
{
    // The page is located from this source file's path, so the test doesn't depend on the folder
    // it is started in.
    std::ifstream in(besideSource(__FILE__, "../../packaging/man/trmctl.1").toStdString());
    std::vector<QByteArray> lines;
    // The scan passes through three states: looking for the heading, waiting for .nf, and
    // collecting lines until .fi.
    bool found = false, inExample = false;
    for (std::string line; std::getline(in, line);) {
        if (!found) {
            // With a start position of 0, rfind matches only at the beginning of the line, so the
            // same words in running text aren't taken for the heading.
            found = line.rfind(heading, 0) == 0;
            continue;
        }
        if (line == ".nf") {
            inExample = true;
        } else if (line == ".fi") {
            // Stopping at the first .fi keeps the examples of later items out of the result.
            break;
        } else if (inExample) {
            // roff writes a minus as \-, which isn't valid in JSON text. A line that begins with a
            // space continues the one before and loses that one space, so {"a":1, followed by "
            // ...}" becomes {"a":1,...}, the form that expectShapeOfExample looks for.
            QByteArray text = QByteArray::fromStdString(line).replace("\\-", "-");
            if (text.startsWith(' ') && !lines.empty())
                lines.back() += text.mid(1);
            else
                lines.push_back(text);
        }
    }
    EXPECT_FALSE(lines.empty()) << heading;
    return lines;
}

// An example of the man page has the shape of the output: the same keys (some of
// them where it writes "..."), each with a value of the same JSON type.
void expectShapeOfExample(const QByteArray &example, const QJsonObject &output)
{
    SCOPED_TRACE(example.toStdString());
    const bool partial = example.contains(",...}");
    // Cutting ",...}" down to "}" turns the shortened example into valid JSON: {"a":1,...} becomes
    // {"a":1}. The work is done on a copy because replace() changes its object.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(example).replace(",...}", "}"));
    ASSERT_TRUE(document.isObject());
    const QJsonObject shown = document.object();
    // A complete example must name exactly the keys of the output. The order in which the page
    // prints them is of no account, as QJsonObject hands its keys out sorted.
    if (!partial)
        EXPECT_EQ(shown.keys(), output.keys()) << QJsonDocument(output).toJson(QJsonDocument::Compact).toStdString();
    for (const QString &key : shown.keys()) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(output.contains(key));
        // Values aren't compared, just their types, and null is a type of its own. A caller should
        // pass an output line whose optional fields are filled in wherever the example shows them
        // with values.
        EXPECT_EQ(shown.value(key).type(), output.value(key).type());
        // Nested objects are compared by their keys one level down, and in full even when the
        // outer example is partial.
        if (shown.value(key).isObject())
            EXPECT_EQ(shown.value(key).toObject().keys(), output.value(key).toObject().keys());
    }
}

// Gives the float's bytes in the order the host keeps them in memory, for use as a simulator
// reply. Copying the bits carries NaN, infinities and -0.0 through unchanged.
std::vector<uint8_t> floatBytes(float value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// One entry per environment; every TrmctlJson test runs once with each.
struct Locale {
    const char *name;  // LC_ALL and LANG of the child
};
const Locale kLocales[] = {{"C"}, {kCommaLocale}};

// The parameter decides the locale of the child, not that of the test process, so the expected
// values are computed the same way in both rounds. Tests that need a controller call
// startSimulator() first and add tcp() to their arguments; those that read a file need neither.
class TrmctlJson : public ::testing::TestWithParam<Locale> {
protected:
    void SetUp() override
    {
        program = trmctlProgram();
        ASSERT_TRUE(QFileInfo(program).isExecutable());
        ASSERT_TRUE(dir.isValid());
        // A child whose locale can't be loaded stays in the C locale without complaint, and the
        // second round would then repeat the first. So the locale's presence is checked, and after
        // it the decimal point that a child really sees.
        if (std::strcmp(GetParam().name, kCommaLocale) == 0) {
            ASSERT_TRUE(commaLocalePresent()) << kCommaLocale << " is missing: scripts/install-deps.sh makes it";
            // What a child of this environment writes for a decimal point.
            const ChildOutcome point = runChild("locale", {"decimal_point"}, environment());
            ASSERT_EQ(point.out, ",\n") << "the comma locale is not in force in the child";
        }
    }

    // Must come before tcp() or any use of sim, which is null until then. The caller's options are
    // kept except for the port.
    void startSimulator(SimOptions options)
    {
        // Port 0 asks the system for a free port, so test runs side by side don't collide; tcp()
        // fetches the number that was given out.
        options.tcpPort = 0;
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides LANG and the single LC_ variables, so settings inherited from the
        // user's environment can't change the child's number format.
        env.insert("LC_ALL", GetParam().name);
        env.insert("LANG", GetParam().name);
        return env;
    }

    QStringList tcp() const { return {"--host", "127.0.0.1", "--tcp-port", QString::number(sim->tcpPort())}; }

    // Runs trmctl and parses its standard output, insisting on an empty standard error whatever
    // the exit code. Tests that need the raw text call runChild themselves.
    std::vector<QJsonObject> json(const QStringList &arguments, int exitCode = 0)
    {
        const ChildOutcome r = runChild(program, arguments, environment());
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        EXPECT_EQ(r.err, "");
        return jsonLines(r.out);
    }

    // Returns the full path; the file is closed, and so flushed, before the caller can pass it to
    // a child.
    QString write(const char *name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QString program;
    QTemporaryDir dir;
    // Null until startSimulator() is called.
    std::unique_ptr<Simulator> sim;
};
}

// Texts as the program shows them (the identity holds a Latin-1 byte), the
// operating time and the error codes as numbers.
TEST_P(TrmctlJson, Info)
{
    SimOptions options;
    // Latin-1 letters, control bytes and what JSON must escape: valid JSON in UTF-8 all the same.
    options.identity = "TR441 \xB5\xFF\x07\x1B\"\\";
    // The first code is negative as an int32_t. The output has to give it unsigned: 0xFF8B0001 is
    // 4287299585.
    options.errors = {int32_t(0xFF8B0001), 17};
    options.mac = {0x02, 0x54, 0x52, 0x4A, 0x00, 0x1F};
    startSimulator(options);
    // Operating time 3723 s, in bytes 4 to 7 of the reply.
    sim->setReplyOverride(0x0603, {0xEE, 0xEE, 0xEE, 0xEE, 0x8B, 0x0E, 0x00, 0x00});
    const std::vector<QJsonObject> lines = json(QStringList{"info", "--json"} + tcp());
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject &info = lines[0];
    // The bytes 0xB5 and 0xFF are read as Latin-1 and come out as µ and ÿ, while the two control
    // bytes, the quote and the backslash must survive JSON escaping and parsing unchanged.
    expectText(info, "version", QString::fromUtf8("TR441 µÿ\u0007\u001B\"\\ SVV1.22 HVHW2.0 BVBL1.3"));
    expectText(info, "notice", "(c) QW 2026");
    expectText(info, "hardware", "HW2.0");
    expectText(info, "mac", "02:54:52:4A:00:1F");
    // The reply's bytes 0x8B 0x0E 0x00 0x00 are read low byte first: 0x0E8B = 3723. The 0xEE bytes
    // before them would give a very different number if the wrong offset were read.
    expectNumber(info, "runtime", 3723);
    const QJsonArray errors = info.value("errors").toArray();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].isDouble());
    EXPECT_EQ(errors[0].toDouble(), 4287299585.0);
    EXPECT_EQ(errors[1].toDouble(), 17.0);
    // The six keys checked above are the whole object, so a key added to the output fails here
    // until the test covers it.
    EXPECT_EQ(info.size(), 6);
    // at(0) throws when the page yields no example, which fails the test, where an index would
    // read past the end.
    expectShapeOfExample(manPageExample(".B info \\-\\-json").at(0), info);
}

// The pressure and setpoint the controller sends, to the last bit of the float;
// a setpoint that could not be read is null.
TEST_P(TrmctlJson, Pressure)
{
    startSimulator({});
    // 0x0200 is answered with the pressure and 0x0302 with the setpoint. The overrides stay in
    // force until they are replaced, so the later runs in this test still get them.
    sim->setReplyOverride(0x0200, floatBytes(12.3f));
    sim->setReplyOverride(0x0302, floatBytes(1013.25f));
    // Run without json(), because the digits have to be seen as printed; once parsed, 12.3 and a
    // longer spelling of the same float can't be told apart.
    const ChildOutcome readings =
        runChild(program, QStringList{"pressure", "--json", "--count", "2", "--interval", "0.05"} + tcp(), environment());
    EXPECT_EQ(readings.exitCode, 0) << readings.err;
    // The float's shortest form, not the digits of the double it widens to.
    EXPECT_NE(readings.out.find("\"pressure\":12.3,"), std::string::npos) << readings.out;
    std::vector<QJsonObject> lines = jsonLines(readings.out);
    ASSERT_EQ(lines.size(), 2u);
    for (const QJsonObject &reading : lines) {
        expectFloat(reading, "pressure", 12.3f);
        expectFloat(reading, "setpoint", 1013.25f);
        EXPECT_TRUE(reading.value("seconds").isDouble());
    }
    // Time counts from the first reading, which is therefore exactly 0; the second comes at least
    // one interval of 0.05 s later.
    EXPECT_EQ(lines[0].value("seconds").toDouble(), 0);
    EXPECT_GE(lines[1].value("seconds").toDouble(), 0.05);
    expectShapeOfExample(manPageExample(".B pressure \\-\\-json").at(0), lines[0]);

    SimFaults refusing;
    // Just the setpoint request is refused. The pressure is still answered with 12.3, and the
    // command counts as successful with exit code 0.
    refusing.errorReplyCmd = 0x0302;
    refusing.errorCode = 3;
    sim->setFaults(refusing);
    const ChildOutcome r = runChild(program, QStringList{"pressure", "--json", "--count", "1"} + tcp(), environment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    expectFloat(lines[0], "pressure", 12.3f);
    // A missing key isn't null to Qt but undefined; checking for the key first makes it plain
    // which of the two went wrong.
    EXPECT_TRUE(lines[0].contains("setpoint"));
    EXPECT_TRUE(lines[0].value("setpoint").isNull());

    // Values from the ends of the float's domain; JSON has no NaN or infinity.
    sim->setFaults({});
    // Each row is a pressure and a setpoint. The last one takes the largest finite float and the
    // smallest positive one, whose texts must both read back as the same float.
    const float limits[][2] = {{kNaN, -kInfinity},
                               {kInfinity, -0.0f},
                               {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()}};
    for (const auto &values : limits) {
        SCOPED_TRACE(values[0]);
        sim->setReplyOverride(0x0200, floatBytes(values[0]));
        sim->setReplyOverride(0x0302, floatBytes(values[1]));
        lines = json(QStringList{"pressure", "--json", "--count", "1"} + tcp());
        ASSERT_EQ(lines.size(), 1u);
        expectFloat(lines[0], "pressure", values[0]);
        expectFloat(lines[0], "setpoint", values[1]);
    }
}

// The numbers of each log file's header, the duration as samples x interval.
TEST_P(TrmctlJson, LogsList)
{
    SimOptions options;
    // Without the simulator's earlier logs the two files added below are the whole list, so the
    // line count and the rows are known.
    options.earlierLogs = false;
    startSimulator(options);
    SimLogFile file;
    file.interval = 7;
    file.year = 26, file.month = 12, file.day = 14, file.hour = 13, file.minute = 30, file.second = 5;
    file.data = logRun(700);
    const uint32_t number = sim->addLogFile(file);
    // The largest 16-bit interval: with two samples the duration is 131070 s, which no longer fits
    // in 16 bits, so the product has to be formed in a wider type.
    file.interval = 65535;
    file.data = logRun(2);
    // The same SimLogFile is changed and added again, so every date and time field is set anew.
    // Values of one digit show the padding with zeros: 2027-01-02 and 00:00:59.
    file.year = 27, file.month = 1, file.day = 2, file.hour = 0, file.minute = 0, file.second = 59;
    const uint32_t second = sim->addLogFile(file);
    const std::vector<QJsonObject> lines = json(QStringList{"logs", "list", "--json"} + tcp());
    ASSERT_EQ(lines.size(), 2u);
    expectNumber(lines[0], "number", number);
    // Rows count from 1, apart from the file's own number, which is taken from what addLogFile
    // returned.
    expectNumber(lines[0], "row", 1);
    expectText(lines[0], "date", "2026-12-14");
    expectText(lines[0], "time", "13:30:05");
    // 700 samples at an interval of 7 s make 4900 s.
    expectNumber(lines[0], "duration", 4900);
    expectNumber(lines[0], "samples", 700);
    expectNumber(lines[1], "number", second);
    expectNumber(lines[1], "row", 2);
    expectText(lines[1], "date", "2027-01-02");
    expectText(lines[1], "time", "00:00:59");
    expectNumber(lines[1], "duration", 131070);
    expectNumber(lines[1], "samples", 2);
    expectShapeOfExample(manPageExample(".B logs list \\-\\-json").at(0), lines[0]);
}

// Every field of the record, values no control can hold too.
TEST_P(TrmctlJson, SettingsShow)
{
    // The braces zero the record, so bytes left unset below have a known value, such as the middle
    // one of reserved9, expected as 00.
    SettingsRecord r{};
    // The largest 32-bit value, which would turn into -1 if it were handled as signed.
    r.manuHoldTime = 4294967295u;
    r.manuSetpoint = 250.5f;
    r.manuVentAtEnd = 7;
    r.reserved9[0] = 0x11, r.reserved9[2] = 0xFF;
    r.autoRampTime = 3600;
    r.autoRampPressure = -kInfinity;
    r.autoDetectGradient = 1e-7f;
    r.autoCycles = 255;
    r.autoMaxSpeed = 50;
    r.autoVentAtEnd = 1;
    r.reserved27 = 0x80;
    r.progSteps[0] = {90, 800};
    r.progSteps[1] = {3661, kNaN};
    r.progSteps[2] = {1, 3.4028235e38f};
    r.progCycles = 100;
    // The count decides how many steps are shown: three here, although the record has room for
    // twenty.
    r.progStepCount = 3;
    r.progVentAtEnd = 1;
    r.reserved191 = 0x01;
    r.multiSetpoint = 0.1f;
    r.multiPressureRise = -50;
    r.multiOvertravelTime = 65535;
    r.reserved202[1] = 0xAB;
    r.cleaningTime = 120;
    r.reserved206[0] = 0xCD;
    r.calPressureHigh = 1013;
    r.calPressureLow = -0.0f;
    r.hysteresis = 10;
    r.calSensorHigh = 3000;
    r.calSensorLow = 500;
    r.sleepTime = 90;
    r.waterTime = 150;
    r.coolingMode = 3;
    r.allowVent = 1;
    r.autoStart = 1;
    r.reserved231 = 0x5A;
    // The settings file is the record's bytes as they lie in memory, with nothing before or after
    // them.
    const QString path = write("bench.trm", QByteArray(reinterpret_cast<const char *>(&r), sizeof r));
    const std::vector<QJsonObject> lines = json({"settings", "show", path, "--json"});
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject &s = lines[0];
    expectShapeOfExample(manPageExample(".B settings show \\-\\-json").at(0), s);
    // Expected values are taken from r itself, so a value changed above needs no second change
    // here. The widest of them, 4294967295, is still exact as a double.
    const struct {
        const char *key;
        double value;
    } numbers[] = {
        {"manuHoldTime", r.manuHoldTime}, {"manuVentAtEnd", r.manuVentAtEnd}, {"autoRampTime", r.autoRampTime},
        {"autoCycles", r.autoCycles}, {"autoMaxSpeed", r.autoMaxSpeed}, {"autoVentAtEnd", r.autoVentAtEnd},
        {"progCycles", r.progCycles}, {"progStepCount", r.progStepCount}, {"progVentAtEnd", r.progVentAtEnd},
        {"multiOvertravelTime", r.multiOvertravelTime}, {"cleaningTime", r.cleaningTime},
        {"calSensorHigh", r.calSensorHigh}, {"calSensorLow", r.calSensorLow}, {"sleepTime", r.sleepTime},
        {"waterTime", r.waterTime}, {"coolingMode", r.coolingMode}, {"allowVent", r.allowVent},
        {"autoStart", r.autoStart},
    };
    for (const auto &number : numbers)
        expectNumber(s, number.key, number.value);
    // Floats have their own table because expectFloat also handles the non-finite ones, such as
    // the autoRampPressure of minus infinity.
    const struct {
        const char *key;
        float value;
    } floats[] = {
        {"manuSetpoint", r.manuSetpoint}, {"autoRampPressure", r.autoRampPressure},
        {"autoDetectGradient", r.autoDetectGradient}, {"multiSetpoint", r.multiSetpoint},
        {"multiPressureRise", r.multiPressureRise}, {"calPressureHigh", r.calPressureHigh},
        {"calPressureLow", r.calPressureLow}, {"hysteresis", r.hysteresis},
    };
    for (const auto &number : floats)
        expectFloat(s, number.key, number.value);
    // Reserved bytes are shown as two upper-case hex digits each with spaces between them, zeros
    // included: 0xCD and an unset byte give "CD 00".
    const struct {
        const char *key;
        const char *hex;
    } reserved[] = {{"reserved9", "11 00 FF"},   {"reserved27", "80"},    {"reserved191", "01"},
                    {"reserved202", "00 AB"},    {"reserved206", "CD 00"}, {"reserved231", "5A"}};
    for (const auto &bytes : reserved)
        expectText(s, bytes.key, bytes.hex);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Keys count from 1 and the array from 0, so progSteps[2] is found under progStep3.
        const QJsonObject step = s.value(QStringLiteral("progStep%1").arg(i + 1)).toObject();
        expectNumber(step, "stepTime", r.progSteps[i].stepTime);
        expectFloat(step, "stepPressure", r.progSteps[i].stepPressure);
    }
    EXPECT_FALSE(s.contains("progStep4"));
    // 18 numbers, 8 floats, 6 reserved fields and 3 steps make 35 keys; a field that shows up in
    // the output but in none of the tables fails here.
    EXPECT_EQ(s.size(), int(std::size(numbers) + std::size(floats) + std::size(reserved) + 3));

    // With --all the step count of 3 no longer limits the output, and all twenty steps of the
    // record appear.
    const std::vector<QJsonObject> all = json({"settings", "show", path, "--json", "--all"});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].contains("progStep20"));
    EXPECT_FALSE(all[0].contains("progStep21"));
}

// The summary, each event and each sample of a recorded run, with the fields
// the recorder left empty as null.
TEST_P(TrmctlJson, RecordShow)
{
    const std::string path = dir.filePath("run.csv").toStdString();
    {
        // The recorder needs a Link, but this one isn't connected to anything. The inner block
        // ends the recording and destroys both objects before the file is read.
        Link link;
        RunRecorder recorder;
        ASSERT_TRUE(recorder.start(link, path, "COM7 \xC2\xB5"));
        // The arguments are pressure, setpoint, mode and state. The second sample leaves setpoint
        // and state empty, and the third has an infinite pressure.
        recorder.sample(1013.25, 500, 2, 1);
        // The comma and the quotes in this text have a meaning in CSV as well as in JSON, so both
        // writers must quote or escape them.
        recorder.event("link lost, \"for a moment\"");
        recorder.sample(-0.5, std::nullopt, 0, std::nullopt);
        recorder.sample(std::numeric_limits<double>::infinity(), 0.125, 5, 255);
        recorder.stop();
    }
    std::ifstream in(path);
    // The times depend on when the samples were taken, so the file is read back and the output
    // compared with what it holds.
    const std::optional<RecordedRun> run = readRunRecord(in);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->samples.size(), 3u);
    const std::vector<QJsonObject> lines = json({"record", "show", "--samples", "--json", QString::fromStdString(path)});
    // One summary, one event and three samples, in that order: the event stands ahead of the
    // samples although it was recorded between the first two.
    ASSERT_EQ(lines.size(), 5u);
    const QJsonObject &summary = lines[0];
    expectText(summary, "controller", QString::fromUtf8("COM7 µ"));
    expectText(summary, "started", QString::fromStdString(run->started));
    expectNumber(summary, "samples", 3);
    expectNumber(summary, "events", 1);
    // Times are printed to the millisecond. The comparison is exact, so the expected value is
    // rounded in the same way: 0.01234 becomes 0.012.
    expectNumber(summary, "duration",
                 std::round((run->samples[2].seconds - run->samples[0].seconds) * 1000) / 1000);
    const QJsonObject pressure = summary.value("pressure").toObject();
    // The infinite sample takes part in the range: it is the high value, as text, while the low
    // one stays an ordinary number.
    expectNumber(pressure, "low", -0.5);
    expectText(pressure, "high", "inf");

    expectText(lines[1], "event", "link lost, \"for a moment\"");
    expectNumber(lines[1], "seconds", std::round(run->events[0].seconds * 1000) / 1000);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RunSample &sample = run->samples[i];
        const QJsonObject &line = lines[2 + i];
        expectNumber(line, "seconds", std::round(sample.seconds * 1000) / 1000);
        // The third sample's pressure is a text and would fail expectNumber; it is checked after
        // the loop.
        if (std::isfinite(sample.pressure))
            expectNumber(line, "pressure", sample.pressure);
        expectNumber(line, "mode", sample.mode);
        if (sample.setpoint)
            expectNumber(line, "setpoint", *sample.setpoint);
        else
            EXPECT_TRUE(line.value("setpoint").isNull());
        if (sample.state)
            expectNumber(line, "state", *sample.state);
        else
            EXPECT_TRUE(line.value("state").isNull());
    }
    expectText(lines[4], "pressure", "inf");
    const std::vector<QByteArray> examples = manPageExample(".BR \"record show \\-\\-json\"");
    // The page shows a summary, an event and a sample, matched with lines[0] to lines[2]. That
    // sample is the first one recorded, which has both setpoint and state, so no null stands where
    // the example has a number.
    ASSERT_EQ(examples.size(), 3u);
    for (size_t i = 0; i < examples.size(); ++i)
        expectShapeOfExample(examples[i], lines[i]);

    // Without --samples the summary and the one event remain.
    const std::vector<QJsonObject> summaryOnly = json({"record", "show", "--json", QString::fromStdString(path)});
    EXPECT_EQ(summaryOnly.size(), 2u);
}

// The test name is built from the first letter of the locale, since GoogleTest accepts only
// letters, digits and underscores in it.
INSTANTIATE_TEST_SUITE_P(Locales, TrmctlJson, ::testing::ValuesIn(kLocales),
                         [](const auto &info) { return std::string(info.param.name[0] == 'C' ? "C" : "Comma"); });
