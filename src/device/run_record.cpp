#include "device/run_record.h"

#include "device/messages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {
using std::chrono::steady_clock;
constexpr auto kSyncEvery = std::chrono::seconds(1);

// Fixed-point text with a decimal point in any locale.
std::string fixed(double value, int digits)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return std::string(text, result.ptr);
}

double secondsSince(steady_clock::time_point start)
{
    return std::chrono::duration<double>(steady_clock::now() - start).count();
}

std::string safeFileText(const std::string &text)
{
    std::string safe;
    for (char c : text)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return safe.empty() ? std::string("controller") : safe;
}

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

template <typename T> bool parseNumber(const std::string &text, T *value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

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

// "; controller NAME; started TIME" after the tag.
void parseHeader(const std::string &line, RecordedRun *run)
{
    constexpr char kController[] = "; controller ";
    constexpr char kStarted[] = "; started ";
    const size_t controller = line.find(kController);
    const size_t started = line.find(kStarted);
    if (controller != std::string::npos && started != std::string::npos && started > controller) {
        const size_t from = controller + std::strlen(kController);
        run->controller = line.substr(from, started - from);
        run->started = line.substr(started + std::strlen(kStarted));
    }
}

bool parseLine(const std::string &line, RecordedRun *run)
{
    const std::vector<std::string> fields = splitFields(line);
    if (fields.size() < 7)
        return false;
    double seconds = 0;
    if (!parseNumber(fields[1], &seconds))
        return false;
    if (fields[2].empty()) {
        // The event text may itself hold commas: it is the rest of the line.
        size_t eventStart = 0;
        for (int comma = 0; comma < 6; ++comma)
            eventStart = line.find(',', eventStart) + 1;
        run->events.push_back({seconds, line.substr(eventStart)});
        return true;
    }
    RunSample sample;
    sample.seconds = seconds;
    return parseNumber(fields[2], &sample.pressure) && parseOptional(fields[3], &sample.setpoint) &&
           parseNumber(fields[4], &sample.mode) && parseOptional(fields[5], &sample.state) &&
           (run->samples.push_back(sample), true);
}
}

std::string isoLocalTime(std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32], offset[8], text[64];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(offset, sizeof offset, "%z", &local);
    std::snprintf(text, sizeof text, "%s.%03d%.3s:%.2s", date, int(millis < 0 ? millis + 1000 : millis), offset,
                  offset + 3);
    return text;
}

std::string runRecordFileName(const std::string &controller, std::chrono::system_clock::time_point start)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return safeFileText(controller) + "_" + stamp + ".csv";
}

std::string unusedRunRecordPath(const std::string &folder, const std::string &fileName)
{
    const size_t dot = std::min(fileName.rfind('.'), fileName.size());
    const std::string stem = folder + "/" + fileName.substr(0, dot);
    std::string path = folder + "/" + fileName;
    for (int n = 2; ::access(path.c_str(), F_OK) == 0; ++n)
        path = stem + "_" + std::to_string(n) + fileName.substr(dot);
    return path;
}

RunRecorder::~RunRecorder() { stop(); }

RunRecorder::RunRecorder(RunRecorder &&other) noexcept { *this = std::move(other); }

RunRecorder &RunRecorder::operator=(RunRecorder &&other) noexcept
{
    if (this != &other) {
        stop();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        lines_ = other.lines_;
        start_ = other.start_;
        lastSync_ = other.lastSync_;
    }
    return *this;
}

bool RunRecorder::start(const std::string &path, const std::string &controller)
{
    stop();
    path_ = path;
    lines_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        const size_t slash = path.rfind('/');
        Fehler("Can't create a recording in " + (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
               ": " + std::strerror(errno));
        return false;
    }
    start_ = lastSync_ = steady_clock::now();
    writeLine(std::string(kRunRecordTag) + "; controller " + controller + "; started " +
              isoLocalTime(std::chrono::system_clock::now()));
    writeLine(kRunRecordColumns);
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
    const auto before = steady_clock::now() - at;
    const auto when =
        std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(before);
    writeLine(isoLocalTime(when) + "," + fixed(std::chrono::duration<double>(at - start_).count(), 3) + ",,,,," + text);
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
        const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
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
    lastSync_ = steady_clock::now();
    if (::fsync(fd_) != 0 && errno != EINVAL)
        fail("Recording stopped, can't write " + path_, errno);
}

void RunRecorder::fail(const std::string &what, int error)
{
    ::close(fd_);
    fd_ = -1;
    Fehler(what + ": " + std::strerror(error));
}

bool isRunRecordHeader(const std::string &firstLine) { return firstLine.rfind(kRunRecordTag, 0) == 0; }

std::optional<RecordedRun> readRunRecord(std::istream &in)
{
    RecordedRun run;
    std::string line;
    if (!std::getline(in, line) || !isRunRecordHeader(line))
        return std::nullopt;
    parseHeader(line, &run);
    if (!std::getline(in, line) || line.rfind(kRunRecordColumns, 0) != 0)
        return std::nullopt;
    while (std::getline(in, line)) {
        if (in.eof())
            break;   // no line end: the writer was stopped in the middle of this line
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && !parseLine(line, &run))
            return std::nullopt;
    }
    return run;
}

std::vector<int> decimatePressure(const std::vector<RunSample> &samples, size_t capacity)
{
    std::vector<int> values;
    if (samples.size() <= capacity) {
        for (const RunSample &sample : samples)
            values.push_back(int(sample.pressure));
        return values;
    }
    const size_t buckets = capacity / 2;
    for (size_t bucket = 0; bucket < buckets; ++bucket) {
        const auto first = samples.begin() + std::ptrdiff_t(bucket * samples.size() / buckets);
        const auto last = samples.begin() + std::ptrdiff_t((bucket + 1) * samples.size() / buckets);
        const auto [low, high] = std::minmax_element(
            first, last, [](const RunSample &a, const RunSample &b) { return a.pressure < b.pressure; });
        const bool lowFirst = low <= high;
        values.push_back(int((lowFirst ? low : high)->pressure));
        values.push_back(int((lowFirst ? high : low)->pressure));
    }
    return values;
}
