#include "app/curve_memory.h"

#include "app/live_view.h"
#include "app/panels.h"
#include "app/pressure_limits.h"
#include "app/uir.h"
#include "device/messages.h"
#include "device/run_record.h"
#include "link/link_state.h"
#include "platform/popup.h"
#include "platform/site_config.h"
#include "ui/strip_chart.h"
#include "ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <vector>

namespace {
constexpr char kPattern[] = "*.lst";
constexpr char kOpenFailed[] = "Can't open the file!";
constexpr size_t kMaxLineLength = 79;

struct TimeDate {
    int hours = 0, minutes = 0, seconds = 0, month = 0, day = 0, year = 0;
};

TimeDate GetTimeDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

struct Scale {
    int range = 0;     // druckanz
    int interval = 0;  // intervall
    int minutes = 0;   // zeit
};

struct CurveFile {
    Scale scale;
    std::vector<int> samples;
};

int measValue(int control)
{
    int value = 0;
    GetCtrlVal(panels.meas, control, &value);
    return value;
}

FileSelectSettings dialogSettings(FileSelectButton button)
{
    FileSelectSettings settings;
    settings.button = button;
    settings.allowMakeDirectory = button == VAL_SAVE_BUTTON;
    // Recorded runs are loaded too.
    if (button == VAL_LOAD_BUTTON)
        settings.otherPattern = "*.csv";
    return settings;
}

void writeCurve(std::FILE *file)
{
    const TimeDate now = GetTimeDate();
    std::fprintf(file, "TRM217  %02d.%02d.%02d; %02d:%02d:%d\n", now.day, now.month, now.year, now.hours, now.minutes,
                 now.seconds);
    std::fprintf(file, "Pressure unit: %s\n", "mbar");
    std::fprintf(file, "Scale: %d %d %d\n", measValue(MEAS_druckanz), measValue(MEAS_intervall), measValue(MEAS_zeit));
    std::fprintf(file, "Index\tvalue\n");
    for (int i = 0; i < live.curveCount; ++i)
        std::fprintf(file, "%4d\t%4d\n", i, int(live.curveMem[i]));
}

// Spreadsheet form: seconds since the first stored sample and whole mbar, written
// with integers only, so no locale can put a comma where the point belongs.
void writeCsv(std::FILE *file)
{
    const int secondsPerSample = measValue(MEAS_intervall);
    std::fprintf(file, "time_s,pressure_mbar\n");
    for (int i = 0; i < live.curveCount; ++i)
        std::fprintf(file, "%d,%d\n", i * secondsPerSample, int(live.curveMem[i]));
}

bool namesCsv(const std::string &path)
{
    if (path.size() < 4)
        return false;
    std::string ending = path.substr(path.size() - 4);
    for (char &c : ending)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".csv";
}

// One line without its end (LF or CR LF); nothing at the end of the file or for a
// line longer than a reader takes.
std::optional<std::string> readLine(std::istream &in, bool *tooLong)
{
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxLineLength)
        *tooLong = true;
    return line;
}

bool onlyBlanks(const char *text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t')
            return false;
    return true;
}

bool parseScale(const std::string &line, Scale *scale)
{
    int used = 0;
    if (std::sscanf(line.c_str(), "Scale: %d %d %d%n", &scale->range, &scale->interval, &scale->minutes, &used) != 3 ||
        !onlyBlanks(line.c_str() + used))
        return false;
    return scale->range >= 10 && scale->range <= 1600 && scale->interval >= 1 && scale->interval <= 60 &&
           scale->minutes >= 1 && scale->minutes <= 600;
}

bool parseSample(const std::string &line, int *value)
{
    int index = 0;
    int used = 0;
    return std::sscanf(line.c_str(), "%4d %4d%n", &index, value, &used) == 2 && onlyBlanks(line.c_str() + used);
}

// Reads the whole file before anything is shown, so that a malformed file is
// refused as a whole instead of leaving the chart and the memory half-loaded.
// Lines of blanks only are passed over; lines past the memory's capacity are not read.
std::optional<CurveFile> readCurve(std::istream &in)
{
    CurveFile curve;
    bool tooLong = false;
    const auto tag = readLine(in, &tooLong);
    const auto unit = readLine(in, &tooLong);
    const auto scale = readLine(in, &tooLong);
    const auto heading = readLine(in, &tooLong);
    if (!tag || !unit || !scale || !heading || tooLong || !parseScale(*scale, &curve.scale))
        return std::nullopt;
    while (int(curve.samples.size()) < kCurveCapacity) {
        const auto line = readLine(in, &tooLong);
        if (!line)
            break;
        int value = 0;
        if (onlyBlanks(line->c_str()))
            continue;
        if (tooLong || !parseSample(*line, &value))
            return std::nullopt;
        curve.samples.push_back(value);
    }
    return curve;
}

void showCurve(const CurveFile &curve)
{
    ClearStripChart(panels.meas, MEAS_STRIPCHART);
    show_units();
    SetCtrlVal(panels.meas, MEAS_druckanz, curve.scale.range);
    SetStripChartYRange(panels.meas, MEAS_STRIPCHART, 0, curve.scale.range);
    SetCtrlVal(panels.meas, MEAS_intervall, curve.scale.interval);
    SetStripChartSecondsPerPoint(panels.meas, MEAS_STRIPCHART, curve.scale.interval);
    SetCtrlVal(panels.meas, MEAS_zeit, curve.scale.minutes);
    SetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, curve.scale.minutes * 60 + 1);
    const int count = int(curve.samples.size());
    for (int i = 0; i < count; ++i)
        live.curveMem[i] = curve.samples[size_t(i)];
    PlotStripChart(panels.meas, MEAS_STRIPCHART, curve.samples.data(), count);
    live.curveCount = count;
    SetCtrlVal(panels.meas, MEAS_memanz, count);
}

bool startsAsRunRecord(std::istream &in)
{
    std::string first;
    std::getline(in, first);
    in.clear();
    in.seekg(0);
    return isRunRecordHeader(first);
}

// A recorded run in place of the memory: a run longer than the memory is reduced to
// the minimum and maximum of each stretch, so the chart shows its whole shape, and
// each chart point stands for its share of the run's time. The scale controls keep
// their values.
void loadRun(std::istream &in)
{
    const std::optional<RecordedRun> run = readRunRecord(in);
    if (!run) {
        Fehler(kOpenFailed);
        return;
    }
    CurveFile curve;
    curve.samples = decimatePressure(run->samples, kCurveCapacity);
    curve.scale = {measValue(MEAS_druckanz), measValue(MEAS_intervall), measValue(MEAS_zeit)};
    showCurve(curve);
    // Drawn again with room for every point: the chart keeps one screen.
    const int count = int(curve.samples.size());
    ClearStripChart(panels.meas, MEAS_STRIPCHART);
    SetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, std::max(count, 2));
    PlotStripChart(panels.meas, MEAS_STRIPCHART, curve.samples.data(), count);
    if (count > 1)
        SetStripChartSecondsPerPoint(panels.meas, MEAS_STRIPCHART,
                                     (run->samples.back().seconds - run->samples.front().seconds) / (count - 1));
    live.onlinePlotStopped = true;
}

std::string printTarget()
{
    if (const auto file = SiteConfigText(kCurvePdfKey); file && !file->empty())
        return *file;
    return HasDefaultPrinter() ? std::string() : std::string(kFallbackCurvePdf);
}
}

int MemClearCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    live.curveCount = 0;
    SetCtrlVal(panels.meas, MEAS_memanz, 0);
    ClearStripChart(panels.meas, MEAS_STRIPCHART);
    return 0;
}

void MemSaveCallback(int, int, void *, int)
{
    if (live.curveCount == 0) {
        Fehler("Nothing to save!");
        return;
    }
    std::string path;
    if (FileSelectPopup(kPattern, "Save memory values", dialogSettings(VAL_SAVE_BUTTON), path) == VAL_NO_FILE_SELECTED)
        return;
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) {
        Fehler(kOpenFailed);
        return;
    }
    if (namesCsv(path))
        writeCsv(file);
    else
        writeCurve(file);
    std::fclose(file);
}

void MemLoadCallback(int, int, void *, int)
{
    if (linkOpen()) {
        if (!ConfirmPopup("ONLINE mode", "STOP online graph?"))
            return;
        live.onlinePlotStopped = true;
    }
    std::string path;
    if (FileSelectPopup(kPattern, "Load memory values", dialogSettings(VAL_LOAD_BUTTON), path) !=
        VAL_EXISTING_FILE_SELECTED)
        return;
    std::ifstream in(path, std::ios::binary);
    if (in && startsAsRunRecord(in)) {
        loadRun(in);
        return;
    }
    const std::optional<CurveFile> curve = in ? readCurve(in) : std::nullopt;
    if (!curve) {
        Fehler(kOpenFailed);
        return;
    }
    showCurve(*curve);
    // The loaded curve holds the chart and the memory until the next mode start, also
    // when the link opens only later: live samples must not be mixed into it.
    live.onlinePlotStopped = true;
}

void PrintCurveCallback(int, int, void *, int) { PrintCtrl(panels.meas, MEAS_STRIPCHART, printTarget()); }
