#include "app/curve_memory.h"

#include "app/current_link.h"
#include "app/controller_name.h"
#include "app/curve_file.h"
#include "app/device_info.h"
#include "app/live_view.h"
#include "app/panels.h"
#include "app/pressure_limits.h"
#include "app/uir.h"
#include "device/messages.h"
#include "device/run_record.h"
#include "link/link.h"
#include "platform/popup.h"
#include "platform/input_file.h"
#include "platform/site_config.h"
#include "platform/whole_file.h"
#include "ui/strip_chart.h"
#include "ui/ui.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <vector>

namespace {
constexpr char kPattern[] = "*.lst";
constexpr char kOpenFailed[] = "Can't open the file!";
// A spreadsheet file keeps neither the scale nor the header that Load memory reads.
constexpr char kCsvNotLoadable[] = "The memory was saved as CSV, for spreadsheets.\n"
                                   "Load memory reads .lst files and recorded runs, not this file: "
                                   "save as .lst to load it again.\n";

CurveTimeDate GetTimeDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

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

CurveFile memoryAsCurve()
{
    CurveFile curve;
    curve.scale = {measValue(MEAS_druckanz), measValue(MEAS_intervall), measValue(MEAS_zeit)};
    curve.samples.assign(live.curveMem, live.curveMem + live.curveCount);
    return curve;
}

// Spreadsheet form: seconds since the first stored sample and whole mbar, written
// with integers only, so no locale can put a comma where the point belongs. Each
// sample lies the interval after the one before that was in force when it was stored.
std::string csvText()
{
    std::string text = "time_s,pressure_mbar\n";
    long long seconds = 0;
    for (int i = 0; i < live.curveCount; ++i) {
        if (i > 0)
            seconds += live.curveInterval[i];
        text += std::to_string(seconds) + "," + std::to_string(live.curveMem[i]) + "\n";
    }
    return text;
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
    for (int i = 0; i < count; ++i) {
        live.curveMem[i] = curve.samples[size_t(i)];
        live.curveInterval[i] = curve.scale.interval;
    }
    const std::vector<int> points(curve.samples.begin(), curve.samples.end());
    PlotStripChart(panels.meas, MEAS_STRIPCHART, points.data(), count);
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

// The scale controls as the run was recorded with; as they are when the run does
// not say (trmctl writes none) or says what they cannot take.
CurveScale runScale(const RecordedRun &run)
{
    if (run.scale) {
        const CurveScale recorded{run.scale->range, run.scale->interval, run.scale->minutes};
        if (curveScaleFits(recorded))
            return recorded;
    }
    return {measValue(MEAS_druckanz), measValue(MEAS_intervall), measValue(MEAS_zeit)};
}

// A curve loaded onto the stopped online graph holds the chart and the memory alone
// until Clear or the next mode start: live samples must not be mixed into it. With
// no link there was no graph to stop: the live view, once a link opens, draws and
// stores after the loaded samples.
void keepLoadedCurveAlone()
{
    live.curveLoaded = live.onlinePlotStopped;
    live.loadedInMemory = true;
}

// A recorded run in place of the memory: a run longer than the memory is reduced to
// the minimum and maximum of each stretch of its time, so the chart shows its whole
// shape, and each chart point stands for its share of the run's time.
bool loadRun(std::istream &in)
{
    RecordedRun run;
    const std::optional<RunShape> shape = decimateRunRecord(in, kCurveCapacity, run);
    if (!shape) {
        Fehler(kOpenFailed);
        return false;
    }
    CurveFile curve;
    for (const double pressure : shape->pressures)
        curve.samples.push_back(sampleFromPressure(pressure));
    curve.scale = runScale(run);
    showCurve(curve);
    // Drawn again with room for every point: the chart keeps one screen.
    const int count = int(curve.samples.size());
    ClearStripChart(panels.meas, MEAS_STRIPCHART);
    SetStripChartPointsPerScreen(panels.meas, MEAS_STRIPCHART, std::max(count, 2));
    PlotStripChart(panels.meas, MEAS_STRIPCHART, curve.samples.data(), count);
    if (count > 1)
        SetStripChartSecondsPerPoint(panels.meas, MEAS_STRIPCHART,
                                     shape->duration / (count - 1));
    return true;
}

// What a printed curve says about itself: when, which controller, the scale.
std::vector<std::string> printHeader()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::string controller = linkOpen() ? controllerName() : "none connected (OFFLINE)";
    if (const std::string version = controllerVersion(); linkOpen() && !version.empty())
        controller += ", " + version;
    int logarithmic = 0;
    GetCtrlVal(panels.meas, MEAS_logScale, &logarithmic);
    const std::string axis = logarithmic ? "logarithmic from 0.1 mbar" : "linear from 0 mbar";
    return {std::string("Printed ") + when,
            "Controller: " + controller,
            "Scale: pressure 0.." + std::to_string(measValue(MEAS_druckanz)) + " mbar, " + axis + "; time range " +
                std::to_string(measValue(MEAS_zeit)) + " min; saving interval " +
                std::to_string(measValue(MEAS_intervall)) + " s"};
}

std::string printTarget()
{
    if (const auto file = SiteConfigText(kCurvePdfKey); file && !file->empty())
        return *file;
    return HasDefaultPrinter() ? std::string() : std::string(kFallbackCurvePdf);
}

// An earlier print is never overwritten: "curve.pdf", then "curve-2.pdf", "curve-3.pdf" ...
std::string freePdfPath(const std::string &wanted)
{
    const std::filesystem::path path(wanted);
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return wanted;
    for (int n = 2;; ++n) {
        std::filesystem::path next = path;
        next.replace_filename(path.stem().string() + "-" + std::to_string(n) + path.extension().string());
        if (!std::filesystem::exists(next, error))
            return next.string();
    }
}
}

int MemClearCallback(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    live.curveCount = 0;
    live.curveLoaded = false;
    live.loadedInMemory = false;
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
    WholeFile file(path);
    std::string error;
    if (!file.open(error)) {
        Fehler(kOpenFailed);
        return;
    }
    const bool csv = namesCsv(path);
    if (!file.write(csv ? csvText() : curveFileText(memoryAsCurve(), GetTimeDate()), error) || !file.commit(error))
        Fehler("Writing the curve file failed:\n" + path);
    else if (csv)
        Hinweis(kCsvNotLoadable + path);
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
    std::string error;
    const std::unique_ptr<InputFile> file = InputFile::open(path, kRunFileLongest, error);
    if (!file) {
        Fehler(std::string(kOpenFailed) + "\n" + error);
        return;
    }
    std::istream &in = file->stream();
    if (startsAsRunRecord(in)) {
        if (loadRun(in))
            keepLoadedCurveAlone();
        return;
    }
    const std::optional<CurveFile> curve = readCurveFile(in, kCurveCapacity);
    if (!curve) {
        Fehler(kOpenFailed);
        return;
    }
    showCurve(*curve);
    keepLoadedCurveAlone();
}

void PrintCurveCallback(int, int, void *, int)
{
    const std::string target = printTarget();
    if (target.empty()) {
        PrintCtrl(panels.meas, MEAS_STRIPCHART, target, printHeader());
        return;
    }
    const std::string pdf = freePdfPath(target);
    if (PrintCtrl(panels.meas, MEAS_STRIPCHART, pdf, printHeader()) != 0) {
        Fehler("The curve could not be printed to the PDF file:\n" + pdf);
        return;
    }
    Hinweis("The curve was printed to the PDF file:\n" + std::filesystem::absolute(pdf).string());
}
