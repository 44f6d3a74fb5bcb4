// trmctl record: a recorded run written headless, in the program's format, and
// "record show" to read one back.
#include "trmctl/commands.h"
#include "trmctl/json_lines.h"
#include "trmctl/paced_readings.h"
#include "trmctl/session.h"

#include "device/commands.h"
#include "device/connection.h"
#include "device/controller_text.h"
#include "device/retry_backoff.h"
#include "device/run_record.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/input_file.h"
#include "platform/text.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>

namespace {
constexpr const char *kHelp =
    "Usage: trmctl record [--interval SECONDS] LINK-OPTIONS FILE\n"
    "       trmctl record show [--samples] [--json] FILE\n"
    "Records the pressure, the setpoint and the controller's state at every\n"
    "interval into FILE, a recorded run as the program writes it (CSV with a\n"
    "header; each line is on disk before the next reading, synced every\n"
    "second). One reading per interval; a slow one is not made up for. A\n"
    "failed reading is marked \"link lost\"; the link is then opened again,\n"
    "with pauses that grow up to 30 s, and the next good reading is marked\n"
    "\"link back\". Lines of text the controller sends on its own (serial\n"
    "line) are written as events \"controller: <line>\". Runs until\n"
    "interrupted: Ctrl-C (SIGINT) or SIGTERM ends it cleanly.\n"
    "\"record show\" prints a summary of a recorded run and its events, with\n"
    "--samples every sample too. With --json it prints JSON Lines instead: first\n"
    "the summary {\"controller\", \"started\", \"samples\", \"duration\", \"pressure\":\n"
    "{\"low\", \"high\"}, \"events\"}, then one {\"seconds\", \"event\"} per event, then\n"
    "with --samples one {\"seconds\", \"pressure\", \"setpoint\", \"mode\", \"state\"}\n"
    "per sample (null where the text leaves a field empty).\n"
    "  --interval SECONDS  time between readings (default 0.5, at least 0.05)\n"
    "Exit status: 0 done or interrupted, 1 the file could not be written,\n"
    "2 usage error or a file that is not a recorded run, 3 no link.\n"
    "\n";
// Seconds: the bounds given to RetryBackoff for the pauses between attempts to open the link
// again.
constexpr double kFirstRetry = 1;
constexpr double kLongestRetry = 30;

// An empty setpoint or state means that this one read failed while the pressure was good.
struct Reading {
    float pressure = 0;
    std::optional<double> setpoint;
    std::optional<int> state;
};

// Nothing when the pressure read failed.
std::optional<Reading> read(Controller controller)
{
    Reading reading;
    // The pressure alone decides whether the link counts as lost; a failed setpoint or state read
    // only leaves its field empty.
    if (controller.Dive_ReadPressure(reading.pressure) != 0)
        return std::nullopt;
    float setpoint = 0;
    if (controller.Dive_ReadSetpoint(setpoint) == 0)
        reading.setpoint = setpoint;
    int state = 0;
    if (controller.Dive_ReadSystemState(state) == 0)
        reading.state = state;
    return reading;
}

// One try, quietly: the loss has been told, each failed try would only repeat it.
bool reopen(Controller controller, const LinkChoice &choice)
{
    const QuietMode quiet(controller.link());
    // Closed first, since the lost link may still hold the port that is about to be opened.
    Connection(controller.link()).close();
    if (choice.kind == LinkChoice::Tcp)
        return controller.Dive_InitTCP(choice.server.c_str(), choice.tcpPort, 1, 0) == 0;
    return controller.Dive_InitRS232(choice.port, 1) == 0;
}

// Reads once per interval (a slow reading delays the next, it is not made up for);
// after a loss opens the link again with growing, jittered pauses.
class RecordLoop {
public:
    // The recorder is held by reference and must outlive the loop; the link choice is copied.
    // choice needs the port number actually in use, as reopen passes it on unchanged.
    RecordLoop(RunRecorder &recorder, Controller controller, const LinkChoice &choice, double interval)
        : recorder_(recorder), controller_(controller), choice_(choice), interval_(interval),
          backoff_(kFirstRetry, kLongestRetry)
    {
    }

    // Ends in one of two ways. An interruption writes the closing event and gives 0; a recorder
    // that is no longer recording gives 1, with no closing event to write.
    int run()
    {
        double due = Timer();
        while (!Interruption::happened() && recorder_.recording()) {
            waitUntil(due);
            if (Interruption::happened())
                break;
            step();
            // Missed readings are dropped. With an interval of 0.5 and a reading due at 10.0, one
            // that ends at 10.2 puts the next at 10.5; one that ends at 11.3 puts it at 11.3, and
            // those for 10.5 and 11.0 never happen.
            due = std::max(due + interval_, Timer());
        }
        if (!recorder_.recording())
            return kExitFailed;
        recorder_.event("recording end");
        recorder_.stop();
        return kExitOk;
    }

private:
    void step()
    {
        if (lost_ && (Timer() < reopenDue_ || !reopen(controller_, choice_))) {
            if (Timer() >= reopenDue_)
                reopenDue_ = Timer() + backoff_.next();
            return;
        }
        const std::optional<Reading> reading = read(controller_);
        for (const std::string &line : takeControllerLines(controller_.link()))
            recorder_.event("controller: " + Latin1ToUtf8(line));  // the file is UTF-8
        if (!reading) {
            if (!lost_)
                recorder_.event("link lost");
            lost_ = true;
            reopenDue_ = Timer() + backoff_.next();
            return;
        }
        if (lost_)
            recorder_.event("link back");
        lost_ = false;
        backoff_.reset();
        recorder_.sample(reading->pressure, reading->setpoint, 0, reading->state);
    }

    RunRecorder &recorder_;
    Controller controller_;
    LinkChoice choice_;
    double interval_;
    RetryBackoff backoff_;
    bool lost_ = false;
    // A Timer time, looked at only while lost_ is set.
    double reopenDue_ = 0;
};

// The first argument without a leading dash decides, even if it is the value of an option. "record
// show --samples FILE" is a show, while "record --port 3 show" finds "3" first and records into a
// file named show.
bool isRecordShow(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (!argument.startsWith("-"))
            return argument == "show";
    return false;
}

// What record show tells before the lines, from a first pass over the file.
class RunSummary : public RunLines {
public:
    void sample(const RunSample &sample) override
    {
        // The first lowest and the last highest, as the lines go.
        if (samples == 0 || sample.pressure < low)
            low = sample.pressure;
        if (samples == 0 || !(sample.pressure < high))
            high = sample.pressure;
        if (samples == 0)
            first = sample.seconds;
        last = sample.seconds;
        ++samples;
    }
    void event(const RunEvent &) override { ++events; }

    size_t samples = 0, events = 0;
    double first = 0, last = 0, low = 0, high = 0;
};

void printSummary(const RecordedRun &run, const RunSummary &summary)
{
    std::printf("controller: %s\nstarted: %s\nsamples: %zu\n", TerminalSafe(run.controller).c_str(),
                TerminalSafe(run.started).c_str(), summary.samples);
    if (summary.samples != 0)
        std::printf("duration: %.3f s\npressure: %.2f to %.2f mbar\n", summary.last - summary.first, summary.low,
                    summary.high);
    std::printf("events: %zu\n", summary.events);
}

// Texts of the file are UTF-8, as the recorder writes them.
void printSummaryJson(const RecordedRun &run, const RunSummary &summary)
{
    QJsonObject object{{"controller", QString::fromStdString(run.controller)},
                       {"started", QString::fromStdString(run.started)},
                       {"samples", qint64(summary.samples)},
                       {"events", qint64(summary.events)}};
    if (summary.samples != 0) {
        object.insert("duration", jsonSeconds(summary.last - summary.first));
        object.insert("pressure", QJsonObject{{"low", jsonNumber(summary.low)}, {"high", jsonNumber(summary.high)}});
    }
    printJsonLine(object);
}

// Prints the events, or the samples, of a run as the lines are read.
class RunPrinter : public RunLines {
public:
    RunPrinter(bool json, bool samples) : json_(json), samples_(samples) {}

    void event(const RunEvent &event) override
    {
        if (samples_)
            return;
        if (json_)
            printJsonLine({{"seconds", jsonSeconds(event.seconds)}, {"event", QString::fromStdString(event.text)}});
        else
            std::printf("%10.3f  %s\n", event.seconds, TerminalSafe(event.text).c_str());
    }

    void sample(const RunSample &sample) override
    {
        if (!samples_)
            return;
        if (json_) {
            printJsonLine({{"seconds", jsonSeconds(sample.seconds)},
                           {"pressure", jsonNumber(sample.pressure)},
                           {"setpoint", sample.setpoint ? jsonNumber(*sample.setpoint) : QJsonValue()},
                           {"mode", sample.mode},
                           {"state", sample.state ? QJsonValue(*sample.state) : QJsonValue()}});
            return;
        }
        std::printf("%.3f,%.2f,", sample.seconds, sample.pressure);
        if (sample.setpoint)
            std::printf("%.2f", *sample.setpoint);
        std::printf(",%d,", sample.mode);
        if (sample.state)
            std::printf("%d", *sample.state);
        std::printf("\n");
    }

private:
    bool json_;
    bool samples_;
};

// The file again from its start, told to lines.
void replay(std::istream &in, RunLines &lines)
{
    in.clear();
    in.seekg(0);
    RecordedRun header;
    readRunRecord(in, header, lines);
}

int recordShowCommand(const QStringList &arguments)
{
    DeviceSession session("record show", kHelp, false);
    const QCommandLineOption samplesOption("samples", "every sample");
    session.addOption(samplesOption);
    session.offerJson();
    if (const auto status = session.parse(arguments, 2))
        return *status;
    const QString path = session.positional().at(1);
    std::string error;
    // A long run is read line by line, once for the summary, once for each part shown.
    const std::unique_ptr<InputFile> file = InputFile::open(QFile::encodeName(path).toStdString(), kRunFileLongest, error);
    if (!file)
        return session.fail(QString::fromStdString(error), kExitUsage);
    std::istream &in = file->stream();
    RecordedRun run;
    RunSummary summary;
    if (!readRunRecord(in, run, summary))
        return session.fail(path + ": not a recorded run", kExitUsage);
    session.json() ? printSummaryJson(run, summary) : printSummary(run, summary);
    RunPrinter events(session.json(), false);
    replay(in, events);
    if (!session.parser().isSet(samplesOption))
        return kExitOk;
    if (!session.json())
        std::printf("seconds,pressure,setpoint,mode,state\n");
    RunPrinter samples(session.json(), true);
    replay(in, samples);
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
    // The link found, for opening it again: a searched serial port is not searched twice.
    LinkChoice opened = Connection(session.link()).current();
    opened.kind = session.choice().kind;
    const std::string controller =
        opened.kind == LinkChoice::Tcp ? session.choice().server : "COM" + std::to_string(opened.port);
    RunRecorder recorder;
    if (!recorder.start(session.link(), session.positional().at(0).toStdString(), controller))
        return kExitFailed;
    const Interruption interruption({SIGINT, SIGTERM});
    return RecordLoop(recorder, session.controller(), opened, interval).run();
}
