// A 24-hour recorded run in compressed time: 172,800 polls (one every 0.5 s of the
// run) written through the recorder without waiting between them, with the
// controller's state and an event every hour. Reports the resident memory before
// and after, and the file size per hour of run; and the cost of one poll's line.
//
//   build/trm_bench --benchmark_filter=RunRecord
#include "resident_memory.h"
#include "device/run_record.h"
#include "link/link.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {
constexpr int kPollsPerHour = 2 * 3600;
constexpr int kHours = 24;

// A pump-down towards 5 mbar with a little ripple, as the simulator's vessel does.
double pressureAt(int poll) { return 5 + 1008 * std::exp(-poll / 3000.0) + 0.3 * std::sin(poll / 7.0); }

void BM_RunRecord24HoursCompressed(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("run.csv").toStdString();
    for (auto _ : state) {
        const double before = residentMegabytes();
        Link link;
        RunRecorder recorder;
        recorder.start(link, path, "127.0.0.1");
        for (int poll = 0; poll < kHours * kPollsPerHour; ++poll) {
            if (poll % kPollsPerHour == 0)
                recorder.event("mode start 2");
            recorder.sample(pressureAt(poll), 5.0, 2, 1);
        }
        recorder.stop();
        state.counters["rss_start_MB"] = before;
        state.counters["rss_end_MB"] = residentMegabytes();
        state.counters["file_MB_per_hour"] = double(std::filesystem::file_size(path)) / kHours / 1e6;
        state.counters["lines"] = double(recorder.lines());
    }
}
BENCHMARK(BM_RunRecord24HoursCompressed)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RunRecordOnePoll(benchmark::State &state)
{
    QTemporaryDir dir;
    Link link;
    RunRecorder recorder;
    recorder.start(link, dir.filePath("poll.csv").toStdString(), "127.0.0.1");
    int poll = 0;
    for (auto _ : state)
        recorder.sample(pressureAt(poll++), 5.0, 2, 1);
}
BENCHMARK(BM_RunRecordOnePoll)->Unit(benchmark::kMicrosecond);
}
