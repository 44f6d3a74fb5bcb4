// trmctl record: a recorded run written headless, in the program's format, and
// "record show" to read one back.
#include "trmctl/commands.h"
#include "trmctl/paced_readings.h"
#include "trmctl/session.h"

#include "device/commands.h"
#include "device/run_record.h"
#include "platform/clock.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl record [--interval SECONDS] LINK-OPTIONS FILE\n"
    "       trmctl record show [--samples] FILE\n"
    "Records the pressure, the setpoint and the controller's state at every\n"
    "interval into FILE, a recorded run as the program writes it (CSV with a\n"
    "header; each line is on disk before the next reading, synced every\n"
    "second). A failed reading is marked \"link lost\" and recording goes on;\n"
    "the next good reading is marked \"link back\". Runs until interrupted:\n"
    "Ctrl-C (SIGINT) or SIGTERM ends it cleanly.\n"
    "\"record show\" prints a summary of a recorded run and its events, with\n"
    "--samples every sample too.\n"
    "  --interval SECONDS  time between readings (default 0.5, at least 0.05)\n"
    "Exit status: 0 done or interrupted, 1 the file could not be written,\n"
    "2 usage error or a file that is not a recorded run, 3 no link.\n"
    "\n";
// One reading into the recorder; false when the pressure read failed.
bool recordReading(RunRecorder &recorder)
{
    float pressure = 0;
    if (Dive_ReadPressure(pressure) != 0)
        return false;
    float setpoint = 0;
    const bool setpointRead = Dive_ReadSetpoint(setpoint) == 0;
    int state = 0;
    const bool stateRead = Dive_ReadSystemState(state) == 0;
    recorder.sample(pressure, setpointRead ? std::optional<double>(setpoint) : std::nullopt, 0,
                    stateRead ? std::optional<int>(state) : std::nullopt);
    return true;
}

int record(RunRecorder &recorder, double interval)
{
    bool linkLost = false;
    const double start = Timer();
    for (long i = 0; !Interruption::happened() && recorder.recording(); ++i) {
        waitUntil(start + double(i) * interval);
        if (Interruption::happened())
            break;
        const bool read = recordReading(recorder);
        if (read == linkLost)
            recorder.event(read ? "link back" : "link lost");
        linkLost = !read;
    }
    if (!recorder.recording())
        return kExitFailed;
    recorder.event("recording end");
    recorder.stop();
    return kExitOk;
}

bool isRecordShow(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (!argument.startsWith("-"))
            return argument == "show";
    return false;
}

void printRun(const RecordedRun &run, bool samples)
{
    std::printf("controller: %s\nstarted: %s\nsamples: %zu\n", run.controller.c_str(), run.started.c_str(),
                run.samples.size());
    if (!run.samples.empty()) {
        const auto [low, high] = std::minmax_element(
            run.samples.begin(), run.samples.end(),
            [](const RunSample &a, const RunSample &b) { return a.pressure < b.pressure; });
        std::printf("duration: %.3f s\npressure: %.2f to %.2f mbar\n",
                    run.samples.back().seconds - run.samples.front().seconds, low->pressure, high->pressure);
    }
    std::printf("events: %zu\n", run.events.size());
    for (const RunEvent &event : run.events)
        std::printf("%10.3f  %s\n", event.seconds, event.text.c_str());
    if (!samples)
        return;
    std::printf("seconds,pressure,setpoint,mode,state\n");
    for (const RunSample &sample : run.samples) {
        std::printf("%.3f,%.2f,", sample.seconds, sample.pressure);
        if (sample.setpoint)
            std::printf("%.2f", *sample.setpoint);
        std::printf(",%d,", sample.mode);
        if (sample.state)
            std::printf("%d", *sample.state);
        std::printf("\n");
    }
}

int recordShowCommand(const QStringList &arguments)
{
    DeviceSession session("record show", kHelp, false);
    const QCommandLineOption samplesOption("samples", "every sample");
    session.addOption(samplesOption);
    if (const auto status = session.parse(arguments, 2))
        return *status;
    const QString path = session.positional().at(1);
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in)
        return session.fail(path + ": cannot read", kExitUsage);
    const std::optional<RecordedRun> run = readRunRecord(in);
    if (!run)
        return session.fail(path + ": not a recorded run", kExitUsage);
    printRun(*run, session.parser().isSet(samplesOption));
    return kExitOk;
}
}

int recordCommand(const QStringList &arguments)
{
    if (isRecordShow(arguments))
        return recordShowCommand(arguments);
    DeviceSession session("record", kHelp);
    const QCommandLineOption intervalOption("interval", "interval", "SECONDS", "0.5");
    session.addOption(intervalOption);
    if (const auto status = session.parse(arguments, 1))
        return *status;
    bool intervalOk = false;
    const double interval = session.parser().value(intervalOption).toDouble(&intervalOk);
    if (!intervalOk || interval < kShortestInterval)
        return session.usageError("--interval takes seconds, at least 0.05");
    if (const int status = session.openLink())
        return status;
    const std::string controller = session.parser().isSet("host") ? session.parser().value("host").toStdString()
                                                                   : "COM" + session.parser().value("port").toStdString();
    RunRecorder recorder;
    if (!recorder.start(session.positional().at(0).toStdString(), controller))
        return kExitFailed;
    const Interruption interruption({SIGINT, SIGTERM});
    return record(recorder, interval);
}
