// trmctl settings show FILE.trm: a settings file as named fields, one a line, so
// that files can be read and compared without the program.
#include "trmctl/commands.h"
#include "trmctl/session.h"

#include "device/time_texts.h"
#include "device/records.h"
#include "device/settings_file.h"
#include "platform/profile.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl settings show FILE.trm [--all] [--profile 1.22|1.15]\n"
    "Prints the settings record of FILE.trm, one field a line in the order of the\n"
    "record: \"name: value unit\", durations also as hh:mm:ss, choices with their\n"
    "names, the program steps in use, and the reserved bytes in hexadecimal.\n"
    "--all also prints the unused program steps, so that a diff of two files sees them.\n"
    "A longer file is read as its first 232 bytes; a shorter one is refused.\n"
    "--profile 1.15 reads sleepTime as minutes (default 1.22: seconds).\n"
    "Needs no controller.\n"
    "Exit status: 0 shown, 2 usage error or a file that is no settings file.\n"
    "\n";

const char *const kNoYes[] = {"No", "Yes"};
const char *const kCoolingModes[] = {"Always On", "Only at Operation", "Time Delay at End"};

std::string number(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void line(const char *name, const std::string &value) { std::printf("%s: %s\n", name, value.c_str()); }

void pressure(const char *name, float value, const char *unit = "mbar") { line(name, number(value) + " " + unit); }

void seconds(const char *name, uint32_t value)
{
    line(name, std::to_string(value) + " s (" + secToHMSstring(int32_t(value)) + ")");
}

void count(const char *name, unsigned value, const char *unit = nullptr)
{
    line(name, std::to_string(value) + (unit ? std::string(" ") + unit : std::string()));
}

template <size_t N>
void choice(const char *name, unsigned value, const char *const (&names)[N])
{
    line(name, std::to_string(value) + (value < N ? std::string(" (") + names[value] + ")" : std::string(" (none)")));
}

void reserved(const char *name, const uint8_t *bytes, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    line(name, text);
}

void minutesField(const char *name, uint16_t value, bool inMinutes)
{
    if (inMinutes)
        count(name, value, "min");
    else
        line(name, std::to_string(value) + " s (" + std::to_string(value / 60) + " min)");
}

// allSteps: all 20 program steps, also those after the steps in use.
void printSettings(const SettingsRecord &r, bool allSteps)
{
    seconds("manuHoldTime", r.manuHoldTime);
    pressure("manuSetpoint", r.manuSetpoint);
    choice("manuVentAtEnd", r.manuVentAtEnd, kNoYes);
    reserved("reserved9", r.reserved9, sizeof r.reserved9);
    seconds("autoRampTime", r.autoRampTime);
    pressure("autoRampPressure", r.autoRampPressure);
    pressure("autoDetectGradient", r.autoDetectGradient, "mbar/min");
    count("autoCycles", r.autoCycles);
    count("autoMaxSpeed", r.autoMaxSpeed, "%");
    choice("autoVentAtEnd", r.autoVentAtEnd, kNoYes);
    reserved("reserved27", &r.reserved27, 1);
    for (int i = 0; i < (allSteps ? kProgStepMax : usedProgramSteps(r)); ++i) {
        const ProgramStep &step = r.progSteps[i];
        const std::string name = "progStep" + std::to_string(i + 1);
        line(name.c_str(), std::to_string(step.stepTime) + " s (" + secToHMSstring(int32_t(step.stepTime)) + "), " +
                               number(step.stepPressure) + " mbar");
    }
    count("progCycles", r.progCycles);
    line("progStepCount", std::to_string(r.progStepCount) +
                              (r.progStepCount > kProgStepMax ? " (more than the 20 steps of a record)" : ""));
    choice("progVentAtEnd", r.progVentAtEnd, kNoYes);
    reserved("reserved191", &r.reserved191, 1);
    pressure("multiSetpoint", r.multiSetpoint);
    pressure("multiPressureRise", r.multiPressureRise, "mbar/min");
    seconds("multiOvertravelTime", r.multiOvertravelTime);
    reserved("reserved202", r.reserved202, sizeof r.reserved202);
    seconds("cleaningTime", r.cleaningTime);
    reserved("reserved206", r.reserved206, sizeof r.reserved206);
    pressure("calPressureHigh", r.calPressureHigh);
    pressure("calPressureLow", r.calPressureLow);
    pressure("hysteresis", r.hysteresis);
    count("calSensorHigh", r.calSensorHigh);
    count("calSensorLow", r.calSensorLow);
    minutesField("sleepTime", r.sleepTime, isProfile115());
    minutesField("waterTime", r.waterTime, false);
    choice("coolingMode", r.coolingMode, kCoolingModes);
    choice("allowVent", r.allowVent, kNoYes);
    choice("autoStart", r.autoStart, kNoYes);
    reserved("reserved231", &r.reserved231, 1);
}
}

bool isSettingsShow(const QStringList &arguments)
{
    QCommandLineParser parser;
    for (const char *name : {"port", "host", "tcp-port", "profile", "password-file"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(QCommandLineOption(QStringLiteral("all")));
    parser.parse(QStringList{QStringLiteral("trmctl")} + arguments);
    return parser.positionalArguments().value(0) == QLatin1String("show");
}

int settingsShowCommand(const QStringList &arguments)
{
    DeviceSession session("settings show", kHelp, false);
    const QCommandLineOption profileOption("profile", "profile", "1.22|1.15");
    session.addOption(profileOption);
    const QCommandLineOption allOption("all", "all program steps");
    session.addOption(allOption);
    if (const auto status = session.parse(arguments, 2))
        return *status;
    const QString profile = session.parser().value(profileOption);
    if (session.parser().isSet(profileOption) && profile != "1.22" && profile != "1.15")
        return session.usageError(QStringLiteral("--profile is 1.22 or 1.15"));
    setProfile(profile == "1.15" ? Profile::V1_15 : Profile::V1_22);

    const QString path = session.positional().at(1);
    SettingsRecord record{};
    size_t size = 0;
    switch (readSettingsFile(path.toStdString(), record, &size)) {
    case kSettingsFileUnreadable:
        return session.fail(path + ": cannot read", kExitUsage);
    case kSettingsFileTooShort:
        return session.fail(QStringLiteral("%1: %2 bytes, a settings file has %3").arg(path).arg(size)
                                .arg(kSettingsRecordSize),
                            kExitUsage);
    default:
        printSettings(record, session.parser().isSet(allOption));
        return kExitOk;
    }
}
