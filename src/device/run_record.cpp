/*
 * Writes a pressure run to a CSV file as it happens, then reads such files back whole or cut down
 * to a chart's width. On the writing side start or startNew opens the file, begin writes the two
 * header lines, and sample and event add lines that all pass through writeLine; an open descriptor
 * is the one sign that a recording runs, so a failure closes it and later calls fall through. On
 * the reading side readRunRecord parses line by line and hands each sample or event to a RunLines
 * receiver. The receivers either keep everything or gather only what decimateRunRecord needs for
 * its two passes over the stream.
 */
#include "device/run_record.h"

#include "device/messages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {
using std::chrono::steady_clock;
// Compared only when a line is written; no timer syncs between lines.
constexpr auto kSyncEvery = std::chrono::seconds(1);

// Fixed-point text with a decimal point in any locale.
std::string fixed(double value, int digits)
{
    char text[64];
    // to_chars ignores the locale, so a decimal comma can never split a number into two CSV
    // fields.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return std::string(text, result.ptr);
}

// The steady clock keeps the seconds column even when the wall clock is set during a run.
double secondsSince(steady_clock::time_point start)
{
    return std::chrono::duration<double>(steady_clock::now() - start).count();
}

// Keeps letters, digits, dots and hyphens and turns the rest into underscores, a slash included,
// so a name cannot lead into another folder: "Lab 1/a" becomes "Lab_1_a". The cast matters because
// isalnum is undefined for negative char values.
std::string safeFileText(const std::string &text)
{
    std::string safe;
    for (char c : text)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return safe.empty() ? std::string("controller") : safe;
}

// No step between samples much longer than the mean step: drawn one per point,
// they keep the time axis.
bool evenlySpaced(const std::vector<RunSample> &samples)
{
    if (samples.size() < 3)
        return true;
    const double mean = (samples.back().seconds - samples.front().seconds) / double(samples.size() - 1);
    // With times 0, 1, 2 and 10 the mean step is 3.33 and the limit 5, so the last step of 8 makes
    // the run uneven. The negated comparison also counts a step that is no number as uneven.
    for (size_t i = 1; i < samples.size(); ++i)
        if (!(samples[i].seconds - samples[i - 1].seconds <= 1.5 * mean))
            return false;
    return true;
}

// Splits at every comma without regard to quotes, so a quoted event may be cut into several
// fields; parseLine takes the event from the whole line for that reason. An empty last field is
// kept, which gives one field more than there are commas.
std::vector<std::string> splitFields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', from)) {
        fields.push_back(line.substr(from, comma - from));
        from = comma + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

// RFC 4180: a field with a comma or a quote goes in quotes, its quotes doubled.
// Line breaks become blanks: each record stays on one line.
std::string csvField(const std::string &text)
{
    std::string field;
    for (char c : text)
        field += (c == '\r' || c == '\n') ? ' ' : c;
    if (field.find_first_of(",\"") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The event field: quoted, or (files of earlier versions) the rest of the line as it is.
bool parseEventField(const std::string &field, std::string *text)
{
    if (field.empty() || field.front() != '"') {
        *text = field;
        return true;
    }
    text->clear();
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '"') {
            *text += field[i];
            continue;
        }
        // A quote at the very end closes the field. Inside, it must be the first of a doubled
        // pair, so "a""b" in quotes reads as a"b, and text after a closing quote is refused.
        if (i + 1 == field.size())
            return true;
        if (field[i + 1] != '"')
            return false;
        *text += '"';
        // Steps over the second quote of the pair, which would otherwise be taken as the closing
        // one.
        ++i;
    }
    return false;  // no closing quote
}

// The whole text must be the number: an empty field, a leading blank or trailing characters fail.
// For a double, "nan" and "inf" pass, so callers that need a finite value check for it themselves.
template <typename T> bool parseNumber(const std::string &text, T *value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// An empty field succeeds and leaves value unset, while a field that is present but malformed
// fails the line.
template <typename T> bool parseOptional(const std::string &text, std::optional<T> *value)
{
    if (text.empty())
        return true;
    T parsed{};
    if (!parseNumber(text, &parsed))
        return false;
    *value = parsed;
    return true;
}

// Shared by begin and parseHeader, so that the written and the expected separator stay the same.
constexpr char kScale[] = "; scale ";

// "; controller NAME; started TIME[; scale R I M]" after the tag.
void parseHeader(const std::string &line, RecordedRun *run)
{
    constexpr char kController[] = "; controller ";
    constexpr char kStarted[] = "; started ";
    const size_t controller = line.find(kController);
    const size_t started = line.find(kStarted);
    const size_t scale = line.find(kScale);
    // A header without these parts is no error: controller and started just stay empty.
    if (controller != std::string::npos && started != std::string::npos && started > controller) {
        const size_t from = controller + std::strlen(kController);
        run->controller = line.substr(from, started - from);
        const size_t timeFrom = started + std::strlen(kStarted);
        // The start time runs up to the scale, or to the end of the line when no scale follows it.
        run->started = line.substr(timeFrom, scale == std::string::npos || scale < timeFrom ? std::string::npos
                                                                                           : scale - timeFrom);
    }
    if (scale == std::string::npos)
        return;
    std::istringstream values(line.substr(scale + std::strlen(kScale)));
    values.imbue(std::locale::classic());
    RunScale read;
    // The scale is set only when all three numbers were read; a partial one leaves it empty.
    if (values >> read.range >> read.interval >> read.minutes)
        run->scale = read;
}

bool parseLine(const std::string &line, RunLines &lines)
{
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() < 7)
        return false;
    double seconds = 0;
    if (!parseNumber(fields[1], &seconds) || !std::isfinite(seconds))
        return false;
    // An empty pressure field is what tells an event line from a sample line, as a sample is
    // always written with a pressure.
    if (fields[2].empty()) {
        // The event is the rest of the line: unquoted, in files of earlier versions, it may hold commas.
        size_t eventStart = 0;
        // Moves to just behind the sixth comma. The check for seven fields above guarantees that
        // each find succeeds.
        for (int comma = 0; comma < 6; ++comma)
            eventStart = line.find(',', eventStart) + 1;
        RunEvent event{seconds, {}};
        if (!parseEventField(line.substr(eventStart), &event.text))
            return false;
        lines.event(event);
        return true;
    }
    RunSample sample;
    sample.seconds = seconds;
    // The receiver is called last in the chain, so it gets a sample only after all its fields have
    // parsed. The comma operator turns that void call into true.
    return parseNumber(fields[2], &sample.pressure) && parseOptional(fields[3], &sample.setpoint) &&
           parseNumber(fields[4], &sample.mode) && parseOptional(fields[5], &sample.state) &&
           (lines.sample(sample), true);
}

// Keeps every line: a run read whole.
class WholeRun : public RunLines {
public:
    explicit WholeRun(RecordedRun &run) : run_(run) {}
    void sample(const RunSample &sample) override { run_.samples.push_back(sample); }
    void event(const RunEvent &event) override { run_.events.push_back(event); }

private:
    RecordedRun &run_;
};

// The minimum and the maximum of each of a number of equal stretches of a run's
// time, in the order they occurred, given the samples one by one.
class Stretches {
public:
    Stretches(size_t capacity, double earliest, double latest, double first)
        : stretches_(std::max<size_t>(capacity / 2, 1)),
          // Halves, so that even the widest span of finite times stays finite.
          begin_(earliest / 2), span_(latest / 2 - earliest / 2), first_(first)
    {
    }

    void add(const RunSample &sample)
    {
        // When all samples share one time the span is zero, and they all go into the first
        // stretch.
        const double share = span_ > 0 ? (sample.seconds / 2 - begin_) / span_ : 0;
        // Kept within [0, 1] (a time that is no number counts as the start): the cast is defined.
        const double within = share >= 0 ? std::min(share, 1.0) : 0.0;
        // Ten values of capacity make five stretches. Over 0 to 100 s a sample at 50 s gives 2.5
        // and lands in stretch 2, while the one at 100 s gives 5 and is held to the last, stretch
        // 4.
        Stretch &stretch = stretches_[std::min(stretches_.size() - 1, size_t(within * double(stretches_.size())))];
        // The first lowest and the last highest, as std::minmax_element takes them.
        if (stretch.count == 0 || sample.pressure < stretch.low.pressure)
            stretch.low = {sample.pressure, count_};
        if (stretch.count == 0 || !(sample.pressure < stretch.high.pressure))
            stretch.high = {sample.pressure, count_};
        // Kept apart from low and high because an empty stretch that follows repeats the latest
        // reading, not an extreme.
        stretch.last = sample.pressure;
        ++stretch.count;
        ++count_;
    }

    std::vector<double> values() const
    {
        std::vector<double> values;
        double last = first_;
        for (const Stretch &stretch : stretches_) {
            if (stretch.count == 0) {
                // Two values here as well: each stretch must yield the same number, or later
                // points would shift along the time axis.
                values.insert(values.end(), 2, last);
                continue;
            }
            // A stretch with a single sample has equal indexes and yields that pressure twice.
            const bool lowFirst = stretch.low.index <= stretch.high.index;
            values.push_back(lowFirst ? stretch.low.pressure : stretch.high.pressure);
            values.push_back(lowFirst ? stretch.high.pressure : stretch.low.pressure);
            last = stretch.last;
        }
        return values;
    }

private:
    struct Point {
        double pressure = 0;
        size_t index = 0;
    };
    struct Stretch {
        Point low, high;
        double last = 0;
        size_t count = 0;
    };
    std::vector<Stretch> stretches_;
    double begin_;
    double span_;
    double first_;
    // Counts over all stretches, so the indexes in low and high give the order in which they
    // occurred.
    size_t count_ = 0;
};

// The first samples of a run (up to a number), its length and its time span.
class RunOutline : public RunLines {
public:
    explicit RunOutline(size_t kept) : kept_(kept) {}
    void sample(const RunSample &sample) override
    {
        // The first sample sets every bound, so the zeros the fields start with never count as
        // readings. The earliest and latest times are tracked apart from the first and last, as
        // the file need not be in time order.
        if (count == 0)
            first = sample.pressure, firstSeconds = sample.seconds;
        lastSeconds = sample.seconds;
        if (count == 0 || sample.seconds < earliest)
            earliest = sample.seconds;
        if (count == 0 || !(sample.seconds < latest))
            latest = sample.seconds;
        // Only the stored samples are limited; count and the time bounds go on to the end of the
        // run.
        if (samples.size() < kept_)
            samples.push_back(sample);
        ++count;
    }
    void event(const RunEvent &) override {}

    std::vector<RunSample> samples;
    size_t count = 0;
    double first = 0, earliest = 0, latest = 0, firstSeconds = 0, lastSeconds = 0;

private:
    size_t kept_;
};

class StretchLines : public RunLines {
public:
    explicit StretchLines(Stretches &stretches) : stretches_(stretches) {}
    void sample(const RunSample &sample) override { stretches_.add(sample); }
    void event(const RunEvent &) override {}

private:
    Stretches &stretches_;
};
}

std::string isoLocalTime(std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    // The remainder is negative for times before 1970, so 1000 is added when printing: -1 becomes
    // 999.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32], offset[8], text[64];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(offset, sizeof offset, "%z", &local);
    // %z yields an offset such as "+0100"; it is cut into three and two characters to give
    // "+01:00".
    std::snprintf(text, sizeof text, "%s.%03d%.3s:%.2s", date, int(millis < 0 ? millis + 1000 : millis), offset,
                  offset + 3);
    return text;
}

// The stamp stops at whole seconds, so two runs started within one second get the same name;
// startNew resolves that.
std::string runRecordFileName(const std::string &controller, std::chrono::system_clock::time_point start)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return safeFileText(controller) + "_" + stamp + ".csv";
}


RunRecorder::~RunRecorder() { stop(); }

// The member initialisers set fd_ to -1 first, so the stop inside the assignment finds nothing to
// close.
RunRecorder::RunRecorder(RunRecorder &&other) noexcept { *this = std::move(other); }

RunRecorder &RunRecorder::operator=(RunRecorder &&other) noexcept
{
    if (this != &other) {
        stop();
        // Leaves the other recorder not recording; otherwise both would close the same descriptor.
        fd_ = std::exchange(other.fd_, -1);
        link_ = other.link_;
        path_ = std::move(other.path_);
        lines_ = other.lines_;
        start_ = other.start_;
        lastSync_ = other.lastSync_;
    }
    return *this;
}

bool RunRecorder::start(Link &link, const std::string &path, const std::string &controller,
                        std::optional<RunScale> scale)
{
    stop();
    // Set before begin, which reports a failed open through it. Only the pointer is kept, so the
    // link must outlive the recording.
    link_ = &link;
    return begin(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), path, controller, scale);
}

bool RunRecorder::startNew(Link &link, const std::string &folder, const std::string &fileName,
                           const std::string &controller, std::optional<RunScale> scale)
{
    stop();
    link_ = &link;
    // Without a dot the stem is the whole name and the suffix is empty; "run.csv" goes on to
    // "run_2.csv", "run" to "run_2".
    const size_t dot = std::min(fileName.rfind('.'), fileName.size());
    const std::string stem = folder + "/" + fileName.substr(0, dot);
    std::string path = folder + "/" + fileName;
    int fd = -1;
    for (int n = 2;; ++n) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a name already taken is worth another try. Other errors would repeat for each name,
        // so they leave the loop with fd negative for begin to report.
        if (fd >= 0 || errno != EEXIST)
            break;
        path = stem + "_" + std::to_string(n) + fileName.substr(dot);
    }
    return begin(fd, path, controller, scale);
}

bool RunRecorder::begin(int fd, const std::string &path, const std::string &controller, std::optional<RunScale> scale)
{
    path_ = path;
    lines_ = 0;
    fd_ = fd;
    if (fd_ < 0) {
        const size_t slash = path.rfind('/');
        Fehler(*link_, "Can't create a recording in " + (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
               ": " + std::strerror(errno));
        return false;
    }
    // Must come before the first writeLine, which measures the time since lastSync_.
    start_ = lastSync_ = steady_clock::now();
    std::string header = std::string(kRunRecordTag) + "; controller " + controller + "; started " +
                         isoLocalTime(std::chrono::system_clock::now());
    if (scale)
        header += kScale + std::to_string(scale->range) + " " + std::to_string(scale->interval) + " " +
                  std::to_string(scale->minutes);
    writeLine(header);
    writeLine(kRunRecordColumns);
    // Either header line may have failed and closed the file, so the result is asked anew.
    return recording();
}

void RunRecorder::sample(double pressure, std::optional<double> setpoint, int mode, std::optional<int> state)
{
    if (!recording())
        return;
    std::string line = isoLocalTime(std::chrono::system_clock::now()) + "," + fixed(secondsSince(start_), 3) + "," +
                       fixed(pressure, 2) + ",";
    if (setpoint)
        line += fixed(*setpoint, 2);
    line += "," + std::to_string(mode) + ",";
    if (state)
        line += std::to_string(*state);
    // The last comma leaves the event field empty. Without setpoint and state, a line in mode 1
    // ends as "12.500,0.53,,1,,", still seven fields.
    writeLine(line + ",");
}

// Events are rare and often come before a pause of the polls (a lost link, a stop):
// they are synced at once.
void RunRecorder::event(const std::string &text) { event(text, steady_clock::now()); }

void RunRecorder::event(const std::string &text, steady_clock::time_point at)
{
    if (!recording())
        return;
    // Nothing is dated before the run began.
    at = std::max(at, start_);
    // The steady clock has no calendar date, so the age of the event is taken off the present
    // wall-clock time. An event dated back this way can carry fewer seconds than the line before
    // it.
    const auto before = steady_clock::now() - at;
    const auto when =
        std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(before);
    // The five commas leave pressure, setpoint, mode and state empty and put the text in the
    // seventh field.
    writeLine(isoLocalTime(when) + "," + fixed(std::chrono::duration<double>(at - start_).count(), 3) + ",,,,," +
              csvField(text));
    sync();
}

void RunRecorder::stop()
{
    if (!recording())
        return;
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

// One write per line, so that the line is in the file before the call returns; a
// kill of the program loses at most the line being written.
void RunRecorder::writeLine(const std::string &line)
{
    if (!recording())
        return;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the line; the loop goes on from the first byte not yet
        // written.
        const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that returns zero sets no errno, so it is reported as a full disk.
            fail("Recording stopped, can't write " + path_, written < 0 ? errno : ENOSPC);
            return;
        }
        done += size_t(written);
    }
    ++lines_;
    if (steady_clock::now() - lastSync_ >= kSyncEvery)
        sync();
}

// Character devices cannot be synced (EINVAL); that is no failure of the recording.
void RunRecorder::sync()
{
    if (!recording())
        return;
    // Set before the fsync, so the second is counted from the start of the sync, however long it
    // takes.
    lastSync_ = steady_clock::now();
    if (::fsync(fd_) != 0 && errno != EINVAL)
        fail("Recording stopped, can't write " + path_, errno);
}

void RunRecorder::fail(const std::string &what, int error)
{
    ::close(fd_);
    // Marked as stopped before the report, so a call made while the message is shown does nothing.
    // The error comes in as a value because close may change errno.
    fd_ = -1;
    Fehler(*link_, what + ": " + std::strerror(error));
}

bool isRunRecordHeader(const std::string &firstLine) { return firstLine.rfind(kRunRecordTag, 0) == 0; }

bool readRunRecord(std::istream &in, RecordedRun &header, RunLines &lines)
{
    std::string line;
    if (!std::getline(in, line) || !isRunRecordHeader(line))
        return false;
    parseHeader(line, &header);
    // Only the beginning is compared, so a carriage return at the end of the column line does no
    // harm.
    if (!std::getline(in, line) || line.rfind(kRunRecordColumns, 0) != 0)
        return false;
    while (std::getline(in, line)) {
        if (in.eof())
            break;   // no line end: the writer was stopped in the middle of this line
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && !parseLine(line, lines))
            return false;
    }
    // Running out of lines is the normal end; only a read error makes the result false.
    return !in.bad();
}

std::optional<RecordedRun> readRunRecord(std::istream &in)
{
    RecordedRun run;
    WholeRun lines(run);
    if (!readRunRecord(in, run, lines))
        return std::nullopt;
    return run;
}

std::vector<double> decimatePressure(const std::vector<RunSample> &samples, size_t capacity)
{
    std::vector<double> values;
    // An empty run always returns here, so the code below can rely on at least one sample.
    if (samples.size() <= capacity && evenlySpaced(samples)) {
        for (const RunSample &sample : samples)
            values.push_back(sample.pressure);
        return values;
    }
    // The bounds are searched for rather than taken from the ends, as the samples may be out of
    // time order.
    const auto [earliest, latest] = std::minmax_element(
        samples.begin(), samples.end(), [](const RunSample &a, const RunSample &b) { return a.seconds < b.seconds; });
    Stretches stretches(capacity, earliest->seconds, latest->seconds, samples.front().pressure);
    for (const RunSample &sample : samples)
        stretches.add(sample);
    return stretches.values();
}

std::optional<RunShape> decimateRunRecord(std::istream &in, size_t capacity, RecordedRun &header)
{
    RunOutline outline(capacity + 1);
    if (!readRunRecord(in, header, outline))
        return std::nullopt;
    const double duration = outline.lastSeconds - outline.firstSeconds;
    // The outline then holds the whole run, so no second pass is needed.
    if (outline.count <= capacity)
        return RunShape{decimatePressure(outline.samples, capacity), duration};
    // The first pass ended with the stream in a failed state, in which seekg would do nothing. The
    // stream must be seekable and the record must begin at its start.
    in.clear();
    in.seekg(0);
    Stretches stretches(capacity, outline.earliest, outline.latest, outline.first);
    StretchLines lines(stretches);
    // Takes the header of the second pass, so the caller's copy is filled just once.
    RecordedRun again;
    if (!readRunRecord(in, again, lines))
        return std::nullopt;
    return RunShape{stretches.values(), duration};
}
