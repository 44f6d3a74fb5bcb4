// The live chart at its longest time range (600 min, 72,001 points): one poll's
// append and redraw, and the resident memory of the process with that chart and
// a full curve memory. The CPU share of the live view at 2 Hz is twice the
// median per second.
//
//   QT_QPA_PLATFORM=offscreen build/trm_bench --benchmark_filter=StripChart
#include "resident_memory.h"
#include "ui/strip_chart_widget.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
constexpr int kFullScreen = 600 * 120 + 1;
int32_t curveMemory[10000];

void BM_StripChartAppendAndRedrawFullScreen(benchmark::State &state)
{
    StripChart chart;
    chart.resize(1000, 600);
    chart.show();
    chart.setPointsPerScreen(kFullScreen);
    chart.yAxis->setRange(0, 1100);
    std::vector<int> pressures(kFullScreen);
    for (int i = 0; i < kFullScreen; ++i)
        pressures[size_t(i)] = 1000 - (i % 997);
    chart.append(pressures.data(), kFullScreen);
    for (int32_t &sample : curveMemory)
        sample = 500;
    int next = 0;
    for (auto _ : state) {
        const int value = 500 + next++ % 300;
        chart.append(&value, 1);
        chart.replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["resident_MB"] = residentMegabytes();
    state.counters["points"] = double(chart.points().size());
}
BENCHMARK(BM_StripChartAppendAndRedrawFullScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
}
