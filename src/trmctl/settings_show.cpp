// trmctl settings show FILE.trm: a settings file as named fields, one a line, so
// that files can be read and compared without the program.
#include "trmctl/commands.h"
#include "trmctl/json_lines.h"
#include "trmctl/session.h"

#include "device/record_fields.h"
#include "device/records.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl settings show FILE.trm [--all] [--json] [--profile 1.22|1.15]\n"
    "Prints the settings record of FILE.trm, one field a line in the order of the\n"
    "record: \"name: value unit\", durations also as hh:mm:ss, choices with their\n"
    "names, the program steps in use, and the reserved bytes in hexadecimal.\n"
    "--all also prints the unused program steps, so that a diff of two files sees them.\n"
    "A longer file is read as its first 232 bytes; a shorter one is refused.\n"
    "--profile 1.15 reads sleepTime as minutes (default 1.22: seconds).\n"
    "--json prints the record as one JSON object, a key per field: numbers as the\n"
    "record holds them (durations in seconds, sleepTime and waterTime in the unit\n"
    "of the record, choices by their number), \"progStep<N>\": {\"stepTime\",\n"
    "\"stepPressure\"} per step, reserved bytes as their hexadecimal text.\n"
    "Needs no controller.\n"
    "Exit status: 0 shown, 2 usage error or a file that is no settings file.\n"
    "\n";

// The fields in the order of the record, whatever values they hold.
std::vector<const RecordField *> fieldsInRecordOrder()
{
    std::vector<const RecordField *> fields;
    for (const RecordField &field : settingsFields())
        fields.push_back(&field);
    std::sort(fields.begin(), fields.end(), [](auto *a, auto *b) { return a->offset < b->offset; });
    return fields;
}

// allSteps: all 20 program steps, also those after the steps in use.
void printSettings(const SettingsRecord &record, bool allSteps)
{
    for (const RecordField *field : fieldsInRecordOrder())
        if (const std::string text = printedField(record, *field, allSteps); !text.empty())
            std::printf("%s\n", text.c_str());
}

void insertSteps(QJsonObject &object, const SettingsRecord &record, bool allSteps)
{
    for (int i = 0; i < (allSteps ? kProgStepMax : usedProgramSteps(record)); ++i)
        object.insert(QStringLiteral("progStep%1").arg(i + 1),
                      QJsonObject{{"stepTime", qint64(record.progSteps[i].stepTime)},
                                  {"stepPressure", jsonNumber(record.progSteps[i].stepPressure)}});
}

void printSettingsJson(const SettingsRecord &record, bool allSteps)
{
    QJsonObject object;
    for (const RecordField *field : fieldsInRecordOrder()) {
        const QString name = QString::fromLatin1(field->name);
        switch (field->print) {
        case PrintForm::Steps:
            insertSteps(object, record, allSteps);
            break;
        case PrintForm::Pressure:
            object.insert(name, jsonNumber(float(fieldValue(&record, *field))));
            break;
        case PrintForm::Hex:
            object.insert(name, QString::fromStdString(printedValue(record, *field, allSteps)));
            break;
        default:
            object.insert(name, qint64(fieldValue(&record, *field)));
            break;
        }
    }
    printJsonLine(object);
}
}

bool isSettingsShow(const QStringList &arguments)
{
    QCommandLineParser parser;
    for (const char *name : {"port", "host", "tcp-port", "profile", "password-file"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    for (const char *flag : {"all", "json", "trace"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(flag)));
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
    session.offerJson();
    if (const auto status = session.parse(arguments, 2))
        return *status;
    const QString profile = session.parser().value(profileOption);
    if (session.parser().isSet(profileOption) && profile != "1.22" && profile != "1.15")
        return session.usageError(QStringLiteral("--profile is 1.22 or 1.15"));
    setProfile(profile == "1.15" ? Profile::V1_15 : Profile::V1_22);

    const QString path = session.positional().at(1);
    SettingsRecord record{};
    if (const int status = session.readSettings(path, record))
        return status;
    if (session.json())
        printSettingsJson(record, session.parser().isSet(allOption));
    else
        printSettings(record, session.parser().isSet(allOption));
    return kExitOk;
}
