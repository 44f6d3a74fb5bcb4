#pragma once

// Recorded runs: a CSV file written line by line while the pressure is polled, so
// that a long unattended run is kept whole, and survives the program or the PC
// stopping. Every line is written to the file before the next poll, and the file is
// synced to the disk at least once a second.
//
// Format (text, LF line ends, numbers with a decimal point whatever the locale):
//   # TRM440 run record; controller <name>; started <ISO 8601 time>[; scale <range> <interval> <minutes>]
//   time,seconds,pressure_mbar,setpoint_mbar,mode,state,event
//   <ISO 8601 local time with milliseconds>,<seconds since start>,<pressure>,<setpoint>,<mode>,<state>,
//   <time>,<seconds>,,,,,<event text>
// A poll line has an empty event; an event line has only the time, the seconds
// and the event. The setpoint and the state are empty when their read failed.
// An event holding a comma or a quote is quoted as RFC 4180 says (in quotes, a
// quote doubled); line breaks in it become blanks, so every record stays one line.
// The scale is that of the live chart's controls when the run started (the program
// writes it; trmctl has none).

#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kRunRecordTag[] = "# TRM440 run record";
// The longest run file read: about a year of readings every half second.
inline constexpr int64_t kRunFileLongest = int64_t(4) << 30;
inline constexpr char kRunRecordColumns[] = "time,seconds,pressure_mbar,setpoint_mbar,mode,state,event";

// The live chart's scale controls: pressure range, seconds between stored samples,
// minutes per screen.
struct RunScale {
    int range = 0;
    int interval = 0;
    int minutes = 0;
};

struct RunSample {
    double seconds = 0;
    double pressure = 0;
    std::optional<double> setpoint;
    int mode = 0;                  // the mode started from the program, 0 = none
    std::optional<int> state;      // the controller's system state
};

// The file name of a run: controller and local start time, made safe for a file
// system ("192.168.1.20_2026-12-15_17-05-09.csv").
std::string runRecordFileName(const std::string &controller, std::chrono::system_clock::time_point start);
// ISO 8601 local time with milliseconds and the offset from UTC.
std::string isoLocalTime(std::chrono::system_clock::time_point at);

// Writes one recorded run. Failures (the file cannot be created, the disk is full)
// are reported once through the message routines; the recorder then stops and
// every later call does nothing.
class Link;

class RunRecorder {
public:
    RunRecorder() = default;
    ~RunRecorder();
    RunRecorder(RunRecorder &&other) noexcept;
    RunRecorder &operator=(RunRecorder &&other) noexcept;
    RunRecorder(const RunRecorder &) = delete;
    RunRecorder &operator=(const RunRecorder &) = delete;

    // Creates path (replacing an existing file) and writes the header. False when
    // it could not, after the report. Failures are told on link (Fehler).
    bool start(Link &link, const std::string &path, const std::string &controller, std::optional<RunScale> scale = {});
    // Creates a new file in folder: fileName, or, when that exists (two runs started
    // within one second, in this program or another), the first free
    // "<name>_2.csv", "<name>_3.csv", ... Each name is taken by creating the file
    // exclusively, so a run never replaces another. False after the report.
    bool startNew(Link &link, const std::string &folder, const std::string &fileName, const std::string &controller,
                  std::optional<RunScale> scale = {});
    void sample(double pressure, std::optional<double> setpoint, int mode, std::optional<int> state);
    void event(const std::string &text);
    // An event that happened at an earlier moment (a lost link, found only after the
    // failed exchange and its boxes), dated then.
    void event(const std::string &text, std::chrono::steady_clock::time_point at);
    // Syncs and closes the file; nothing when not recording.
    void stop();

    bool recording() const { return fd_ >= 0; }
    const std::string &path() const { return path_; }
    // Lines written since start, header included.
    long lines() const { return lines_; }

private:
    bool begin(int fd, const std::string &path, const std::string &controller, std::optional<RunScale> scale);
    void writeLine(const std::string &line);
    void sync();
    void fail(const std::string &what, int error);

    int fd_ = -1;
    Link *link_ = nullptr;  // where failures are told
    std::string path_;
    long lines_ = 0;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastSync_{};
};

struct RunEvent {
    double seconds = 0;
    std::string text;
};

struct RecordedRun {
    std::string controller;
    std::string started;
    std::optional<RunScale> scale;
    std::vector<RunSample> samples;
    std::vector<RunEvent> events;
};

// What the lines of a run tell, in the order of the file: a long run is gone
// through without being held.
class RunLines {
public:
    virtual ~RunLines() = default;
    virtual void sample(const RunSample &sample) = 0;
    virtual void event(const RunEvent &event) = 0;
};

// True when the first line of a file is a run record's.
bool isRunRecordHeader(const std::string &firstLine);
// Reads a recorded run. A last line without its line end (the writer stopped in the
// middle of it) is left out; nothing when the header is not a run record's or a
// complete line does not parse. Any pressure or setpoint is taken as written, "nan"
// and "inf" too; the seconds must be finite.
std::optional<RecordedRun> readRunRecord(std::istream &in);
// The same, line by line: the header's controller, start and scale into header,
// each line to lines; false where the other gives nothing (lines may have been told
// of the lines before the fault).
bool readRunRecord(std::istream &in, RecordedRun &header, RunLines &lines);

// At most capacity pressures, equally spaced in time, that keep the shape of the
// curve: the samples themselves when they fit and are evenly spaced, else the
// minimum and the maximum of each of capacity / 2 equal stretches of the run's
// time, in the order they occurred. A stretch without samples (the link was lost)
// repeats the value before it, so the time axis stays true.
std::vector<double> decimatePressure(const std::vector<RunSample> &samples, size_t capacity);
// A run for a chart: decimatePressure of its pressures, and the time from its first
// sample to its last (0 without samples).
struct RunShape {
    std::vector<double> pressures;
    double duration = 0;
};
// The shape of the run in the stream, read twice (the stream is rewound) rather
// than held; nothing when it is no recorded run. header as readRunRecord gives it.
std::optional<RunShape> decimateRunRecord(std::istream &in, size_t capacity, RecordedRun &header);
