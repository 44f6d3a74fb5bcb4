// Recorded runs: the file the recorder writes, read back; a cut-off last line; the
// shape kept when a long run is reduced to the memory; a full disk.
#include "device/run_record.h"
#include "link/link.h"
#include "support/child_process.h"
#include "support/popup_script.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace {
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<RunSample> pressures(const std::vector<double> &values)
{
    std::vector<RunSample> samples;
    for (double value : values)
        samples.push_back({double(samples.size()), value, std::nullopt, 0, std::nullopt});
    return samples;
}

// The decimal point stays a point under a locale that writes a comma; in force()
// says whether that locale really is (it must be, or the test proves nothing).
class CommaLocale {
public:
    CommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) { set_ = std::setlocale(LC_ALL, "de_DE.UTF-8"); }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool inForce() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        return set_ && std::string(text) == "0,5";
    }

private:
    std::string previous_;
    const char *set_ = nullptr;
};

std::vector<RunSample> timed(const std::vector<std::pair<double, double>> &secondsAndPressures)
{
    std::vector<RunSample> samples;
    for (const auto &[seconds, pressure] : secondsAndPressures)
        samples.push_back({seconds, pressure, std::nullopt, 0, std::nullopt});
    return samples;
}
}

TEST(RunRecord, WrittenRunReadsBackWithItsEvents)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("run.csv").toStdString();
    {
        CommaLocale comma;
        ASSERT_TRUE(comma.inForce()) << "de_DE.UTF-8 is missing: scripts/install-deps.sh makes it";
        Link link;
        RunRecorder recorder;
        ASSERT_TRUE(recorder.start(link, path, "127.0.0.1"));
        recorder.sample(1013.25, 5.5, 0, 0);
        recorder.event("mode start 2");
        recorder.sample(812.5, std::nullopt, 2, std::nullopt);
        recorder.event("note, with a comma");
        recorder.stop();
        EXPECT_FALSE(recorder.recording());
    }
    const std::string text = fileText(path);
    EXPECT_EQ(text.rfind("# TRM440 run record; controller 127.0.0.1; started 20", 0), 0u) << text;
    EXPECT_NE(text.find("\ntime,seconds,pressure_mbar,setpoint_mbar,mode,state,event\n"), std::string::npos);
    EXPECT_NE(text.find(",1013.25,5.50,0,0,\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",812.50,,2,,\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",,,,,\"note, with a comma\"\n"), std::string::npos) << "quoted as RFC 4180 says: " << text;

    std::ifstream in(path, std::ios::binary);
    const std::optional<RecordedRun> run = readRunRecord(in);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->controller, "127.0.0.1");
    ASSERT_EQ(run->samples.size(), 2u);
    EXPECT_EQ(run->samples[0].pressure, 1013.25);
    EXPECT_EQ(run->samples[0].setpoint, 5.5);
    EXPECT_EQ(run->samples[0].state, 0);
    EXPECT_EQ(run->samples[1].mode, 2);
    EXPECT_FALSE(run->samples[1].setpoint);
    EXPECT_FALSE(run->samples[1].state);
    ASSERT_EQ(run->events.size(), 2u);
    EXPECT_EQ(run->events[0].text, "mode start 2");
    EXPECT_EQ(run->events[1].text, "note, with a comma");
    EXPECT_LE(run->samples[0].seconds, run->events[0].seconds);
}

TEST(RunRecord, TimeStampIsIso8601WithMilliseconds)
{
    const std::string stamp = isoLocalTime(std::chrono::system_clock::now());
    // 2026-12-15T17:05:09.123+01:00
    ASSERT_EQ(stamp.size(), 29u) << stamp;
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[19], '.');
    EXPECT_TRUE(stamp[23] == '+' || stamp[23] == '-') << stamp;
    EXPECT_EQ(stamp[26], ':');
    EXPECT_EQ(runRecordFileName("ctl/1 a", {}).substr(0, 8), "ctl_1_a_");
}

TEST(RunRecord, LineCutOffByTheEndOfTheWriterIsLeftOut)
{
    const struct {
        const char *tail;
        size_t samples;
        bool parses;
    } cases[] = {
        {"", 2, true},
        {"2026-12-15T17:05:10.000+00:00,1.5", 2, true},            // the writer stopped mid-line
        {"garbage line\n", 0, false},                               // a complete line must parse
    };
    for (const auto &c : cases) {
        std::istringstream in(std::string("# TRM440 run record; controller x; started y\n") + kRunRecordColumns +
                              "\nt,0.500,100.00,,0,0,\nt,1.000,90.00,,0,0,\n" + c.tail);
        const auto run = readRunRecord(in);
        ASSERT_EQ(bool(run), c.parses) << c.tail;
        if (run) {
            EXPECT_EQ(run->samples.size(), c.samples) << c.tail;
        }
    }
    std::istringstream curveFile("TRM217  15.12.2026; 17:05:9\n");
    EXPECT_FALSE(readRunRecord(curveFile));
}

TEST(RunRecord, DecimationKeepsEveryPeakInOrder)
{
    EXPECT_EQ(decimatePressure(pressures({5, 4, 3}), 10), (std::vector<double>{5, 4, 3}));
    // Four buckets of three: minimum and maximum of each, in the order they came.
    EXPECT_EQ(decimatePressure(pressures({9, 1, 5, 2, 2, 8, 7, 7, 0, 3, 6, 4}), 8),
              (std::vector<double>{9, 1, 2, 8, 7, 0, 3, 6}));
    std::vector<double> spike(100000, 500.0);
    spike[54321] = 1.0;
    const std::vector<double> reduced = decimatePressure(pressures(spike), 10000);
    EXPECT_EQ(reduced.size(), 10000u);
    EXPECT_EQ(*std::min_element(reduced.begin(), reduced.end()), 1) << "a one-sample dip stays visible";
}

TEST(RunRecord, FullDiskIsReportedOnce)
{
    PopupScript popups;
    popups.expectMessage("Error", "Recording stopped, can't write /dev/full: No space left on device");
    Link link;
    RunRecorder recorder;
    EXPECT_FALSE(recorder.start(link, "/dev/full", "x"));
    for (int i = 0; i < 10; ++i)
        recorder.sample(100, 1, 0, 0);
    recorder.event("mode stop");
    popups.verify();
    EXPECT_EQ(popups.shown().size(), 1u);
}

TEST(RunRecord, ARunStartedInTheSameSecondGetsAFileOfItsOwn)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string name = "COM3_2026-12-15_17-05-09.csv";
    std::vector<std::string> paths;
    for (int run = 0; run < 3; ++run) {
        Link link;
        RunRecorder recorder;
        ASSERT_TRUE(recorder.startNew(link, folder, name, "COM3"));
        paths.push_back(recorder.path());
        recorder.event("run " + std::to_string(run));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/" + name, folder + "/COM3_2026-12-15_17-05-09_2.csv",
                                               folder + "/COM3_2026-12-15_17-05-09_3.csv"}));
    EXPECT_NE(fileText(paths[0]).find("run 0"), std::string::npos) << "the first run is kept";
}

// Two programs start a run of one controller in the same second: each takes a name
// by creating it exclusively, so neither replaces the other's file.
TEST(RunRecord, TwoProcessesStartingInTheSameSecondKeepTheirOwnFiles)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "COM3_round" + std::to_string(round) + ".csv";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t parent = getpid();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dieWithParent(parent);
            char go = 0;
            const bool started = ::read(ready[0], &go, 1) == 1;
            Link link;
            RunRecorder recorder;
            const bool ok = started && recorder.startNew(link, folder, name, "child");
            recorder.event("child");
            recorder.stop();
            _exit(ok ? 0 : 1);
        }
        ::close(ready[0]);
        Link link;
        RunRecorder recorder;
        ASSERT_EQ(::write(ready[1], "x", 1), 1);  // both start now
        ASSERT_TRUE(recorder.startNew(link, folder, name, "parent"));
        recorder.event("parent");
        recorder.stop();
        ::close(ready[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string first = fileText(folder + "/" + name);
        const std::string second = fileText(folder + "/COM3_round" + std::to_string(round) + "_2.csv");
        EXPECT_NE(first.find("controller ") , std::string::npos);
        EXPECT_TRUE((first.find(",parent\n") != std::string::npos && second.find(",child\n") != std::string::npos) ||
                    (first.find(",child\n") != std::string::npos && second.find(",parent\n") != std::string::npos))
            << "round " << round << ":\n" << first << "\n--\n" << second;
    }
}

// Numbers a file may hold, from the whole domain: taken as written or refused,
// never undefined; whatever is taken reduces to finite points in order.
TEST(RunRecord, AnyNumberIsAcceptedOrRefusedSoundly)
{
    const struct {
        const char *line;
        bool parses;
    } cases[] = {
        {"t,0.000,nan,nan,0,0,", true},
        {"t,0.000,inf,-inf,0,0,", true},
        {"t,0.000,1e30,-1e30,0,0,", true},
        {"t,0.000,1e400,,0,0,", false},            // out of range for a double
        {"t,nan,100,,0,0,", false},                // a time must be finite
        {"t,inf,100,,0,0,", false},
        {"t,0.000,100,,2147483648,0,", false},     // mode beyond an int
        {"t,0.000,100,,0,99999999999,", false},
        {"t,0.000,100,,0,-2147483648,", true},
        {"t,0.000,,,,,\"unclosed", false},
        {"t,0.000,,,,,\"a\"b\"", false},
        {"t,0.000,,,,,\"a\"\"b\"", true},
    };
    for (const auto &c : cases) {
        std::istringstream in(std::string("# TRM440 run record; controller x; started y\n") + kRunRecordColumns + "\n" +
                              c.line + "\nt,1.000,5,,0,0,\n");
        const std::optional<RecordedRun> run = readRunRecord(in);
        EXPECT_EQ(bool(run), c.parses) << c.line;
        if (run)
            for (const size_t capacity : {size_t(10000), size_t(2)})
                EXPECT_LE(decimatePressure(run->samples, capacity).size(), std::max<size_t>(capacity, 2)) << c.line;
    }
    std::istringstream quoted(std::string("# TRM440 run record; controller x; started y\n") + kRunRecordColumns +
                              "\nt,0.000,,,,,\"say \"\"hi\"\", then go\"\n");
    const auto run = readRunRecord(quoted);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->events.size(), 1u);
    EXPECT_EQ(run->events[0].text, "say \"hi\", then go");
}

// A gap (the link was lost for an hour) keeps its length on the time axis: every
// point stands for the same stretch of time.
TEST(RunRecord, DecimationIsByTime)
{
    std::vector<std::pair<double, double>> values;
    for (int i = 0; i < 100; ++i)
        values.push_back({i * 1.0, 100.0});      // 100 s at 100 mbar
    for (int i = 0; i < 100; ++i)
        values.push_back({3600 + i * 1.0, 10.0}); // an hour later, 100 s at 10 mbar
    const std::vector<double> points = decimatePressure(timed(values), 200);
    ASSERT_EQ(points.size(), 200u);
    // The gap keeps the value before it, so nearly all points are 100 mbar; by index
    // half of them would be 10 mbar.
    const auto high = std::count(points.begin(), points.end(), 100.0);
    EXPECT_GE(high, 190);
    EXPECT_EQ(points.front(), 100.0);
    EXPECT_EQ(points.back(), 10.0);
    const auto low = std::count(points.begin(), points.end(), 10.0);
    EXPECT_LE(low, 8) << "the hour after the gap is only its share of the time";

    // Evenly spaced runs that fit are kept sample for sample.
    EXPECT_EQ(decimatePressure(timed({{0, 3}, {0.5, 2}, {1.0, 1}}), 10), (std::vector<double>{3, 2, 1}));
    // A gap among samples that would fit is drawn to time as well.
    const std::vector<double> gap = decimatePressure(timed({{0, 3}, {0.5, 2}, {100, 1}}), 10);
    EXPECT_EQ(gap.size(), 10u);
}

// The scale controls the run was recorded with are in its header and read back.
TEST(RunRecord, ScaleOfTheChartIsKept)
{
    QTemporaryDir dir;
    Link link;
    RunRecorder recorder;
    ASSERT_TRUE(recorder.startNew(link, dir.path().toStdString(), "run.csv", "COM3", RunScale{1200, 5, 30}));
    recorder.sample(100, std::nullopt, 0, std::nullopt);
    recorder.stop();
    std::ifstream in(recorder.path());
    const auto run = readRunRecord(in);
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->scale);
    EXPECT_EQ(run->scale->range, 1200);
    EXPECT_EQ(run->scale->interval, 5);
    EXPECT_EQ(run->scale->minutes, 30);
    EXPECT_EQ(run->controller, "COM3");
    EXPECT_EQ(run->started.find(';'), std::string::npos) << run->started;
}
