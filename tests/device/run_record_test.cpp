// Recorded runs: the file the recorder writes, read back; a cut-off last line; the
// shape kept when a long run is reduced to the memory; a full disk.
#include "device/run_record.h"
#include "support/popup_script.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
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

// The decimal point stays a point under a locale that writes a comma.
class CommaLocale {
public:
    CommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "de_DE.UTF-8"); }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};
}

TEST(RunRecord, WrittenRunReadsBackWithItsEvents)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("run.csv").toStdString();
    {
        CommaLocale comma;
        RunRecorder recorder;
        ASSERT_TRUE(recorder.start(path, "127.0.0.1"));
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
    EXPECT_EQ(decimatePressure(pressures({5, 4, 3}), 10), (std::vector<int>{5, 4, 3}));
    // Four buckets of three: minimum and maximum of each, in the order they came.
    EXPECT_EQ(decimatePressure(pressures({9, 1, 5, 2, 2, 8, 7, 7, 0, 3, 6, 4}), 8),
              (std::vector<int>{9, 1, 2, 8, 7, 0, 3, 6}));
    std::vector<double> spike(100000, 500.0);
    spike[54321] = 1.0;
    const std::vector<int> reduced = decimatePressure(pressures(spike), 10000);
    EXPECT_EQ(reduced.size(), 10000u);
    EXPECT_EQ(*std::min_element(reduced.begin(), reduced.end()), 1) << "a one-sample dip stays visible";
}

TEST(RunRecord, FullDiskIsReportedOnce)
{
    PopupScript popups;
    popups.expectMessage("Error", "Recording stopped, can't write /dev/full: No space left on device");
    RunRecorder recorder;
    EXPECT_FALSE(recorder.start("/dev/full", "x"));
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
        paths.push_back(unusedRunRecordPath(folder, name));
        RunRecorder recorder;
        ASSERT_TRUE(recorder.start(paths.back(), "COM3"));
        recorder.event("run " + std::to_string(run));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/" + name, folder + "/COM3_2026-12-15_17-05-09_2.csv",
                                               folder + "/COM3_2026-12-15_17-05-09_3.csv"}));
    EXPECT_NE(fileText(paths[0]).find("run 0"), std::string::npos) << "the first run is kept";
}
