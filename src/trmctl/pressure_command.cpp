// trmctl pressure: pressure and setpoint as CSV, for logging from a script.
#include "trmctl/commands.h"
#include "trmctl/json_lines.h"
#include "trmctl/output_check.h"
#include "trmctl/paced_readings.h"
#include "trmctl/session.h"

#include "device/commands.h"
#include "platform/clock.h"

#include <csignal>
#include <cstdio>
#include <optional>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl pressure [--interval SECONDS] [--count N] [--json] LINK-OPTIONS\n"
    "Reads the measured pressure and the current setpoint (mbar) at every\n"
    "interval and prints them as CSV lines, after the header line\n"
    "\"seconds,pressure,setpoint\": seconds since the first reading, the\n"
    "pressure, the setpoint (empty when its read failed). Stops after N\n"
    "readings, or when interrupted (Ctrl-C / SIGINT ends it cleanly).\n"
    "  --interval SECONDS  time between readings (default 0.5, at least 0.05)\n"
    "  --count N           number of readings (default 0: until interrupted)\n"
    "  --json              one JSON object per reading instead, no header:\n"
    "                      {\"pressure\":1013.25,\"seconds\":0,\"setpoint\":500} (setpoint\n"
    "                      null when its read failed)\n"
    "Exit status: 0 done or interrupted, 1 a pressure read failed, 2 usage\n"
    "error or the output cannot be written, 3 no link.\n"
    "\n";
struct Reading {
    double seconds = 0;
    float pressure = 0;
    std::optional<float> setpoint;
};

void printCsv(const Reading &reading)
{
    std::printf("%.3f,%.2f,", reading.seconds, double(reading.pressure));
    if (reading.setpoint)
        std::printf("%.2f", double(*reading.setpoint));
    std::printf("\n");
}

void printJson(const Reading &reading)
{
    printJsonLine({{"seconds", jsonSeconds(reading.seconds)},
                   {"pressure", jsonNumber(reading.pressure)},
                   {"setpoint", reading.setpoint ? jsonNumber(*reading.setpoint) : QJsonValue()}});
}

// Stops at once when the output is lost (told by standardOutputWritten).
int poll(Controller controller, double interval, long count, bool json)
{
    if (!json)
        std::printf("seconds,pressure,setpoint\n");
    if (!standardOutputWritten())
        return kExitUsage;
    const double start = Timer();
    for (long i = 0; (count == 0 || i < count) && !Interruption::happened(); ++i) {
        waitUntil(start + double(i) * interval);
        if (Interruption::happened())
            break;
        Reading reading;
        reading.seconds = Timer() - start;
        if (controller.Dive_ReadPressure(reading.pressure) != 0)
            return Interruption::happened() ? kExitOk : kExitFailed;
        float setpoint = 0;
        if (controller.Dive_ReadSetpoint(setpoint) == 0)
            reading.setpoint = setpoint;
        json ? printJson(reading) : printCsv(reading);
        if (!standardOutputWritten())
            return kExitUsage;
    }
    return kExitOk;
}
}

int pressureCommand(const QStringList &arguments)
{
    DeviceSession session("pressure", kHelp);
    const QCommandLineOption intervalOption("interval", "interval", "SECONDS", "0.5");
    const QCommandLineOption countOption("count", "count", "N", "0");
    session.addOption(intervalOption);
    session.addOption(countOption);
    session.offerJson();
    if (const auto status = session.parse(arguments, 0))
        return *status;
    bool intervalOk = false, countOk = false;
    const double interval = session.parser().value(intervalOption).toDouble(&intervalOk);
    const long count = session.parser().value(countOption).toLong(&countOk);
    if (!intervalOk || interval < kShortestInterval)
        return session.usageError("--interval takes seconds, at least 0.05");
    if (!countOk || count < 0)
        return session.usageError("--count takes a number, 0 for no end");
    if (const int status = session.openLink())
        return status;

    const Interruption interruption({SIGINT});
    const int status = poll(session.controller(), interval, count, session.json());
    if (status == kExitFailed)
        return session.error("Read pressure failed");
    return status;
}
