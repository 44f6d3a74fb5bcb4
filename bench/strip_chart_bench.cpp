// The live chart at its longest time range (600 min, 72,001 points): one poll's
// append and redraw, and the resident memory of the process with that chart and
// a full curve memory. The CPU share of the live view at 2 Hz is twice the
// median per second.
//
//   QT_QPA_PLATFORM=offscreen build/trm_bench --benchmark_filter=StripChart
//
// marks:1/offscale:0 is the live view as the user has it; marks:0 leaves the
// off-scale trace out of the drawing; log:1 draws the pressure axis in decades
// (0.1 to 1100 mbar), the pump-down the user reads on it, against log:0 in the same run.
#include "resident_memory.h"
#include "ui/strip_chart_widget.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
constexpr int kFullScreen = 600 * 120 + 1;
int32_t curveMemory[10000];

// Arguments: marks (1: the off-scale trace drawn, 0: hidden, as before the marks
// existed) and offscale (1: every third stretch of the curve lies above the axis, 0:
// all on it), so one run compares what the marks cost; log (1: the logarithmic axis).
void BM_StripChartAppendAndRedrawFullScreen(benchmark::State &state)
{
    const bool marks = state.range(0) != 0;
    const bool offScale = state.range(1) != 0;
    const bool logarithmic = state.range(2) != 0;
    StripChart chart;
    chart.resize(1000, 600);
    chart.show();
    chart.setPointsPerScreen(kFullScreen);
    chart.setYRange(0, 1100);
    chart.setLogarithmic(logarithmic);
    chart.graph(1)->setVisible(marks);
    std::vector<int> pressures(kFullScreen);
    for (int i = 0; i < kFullScreen; ++i)
        pressures[size_t(i)] = offScale && (i / 500) % 3 == 0 ? 1200 : 1000 - (i % 997);
    chart.append(pressures.data(), kFullScreen);
    for (int32_t &sample : curveMemory)
        sample = 500;
    int next = 0;
    for (auto _ : state) {
        const int value = offScale && (next / 500) % 3 == 0 ? 1200 : 500 + next % 300;
        ++next;
        chart.append(&value, 1);
        chart.replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["resident_MB"] = residentMegabytes();
    state.counters["points"] = double(chart.points().size());
    state.counters["pinned"] = double(chart.offScalePoints().size());
}
BENCHMARK(BM_StripChartAppendAndRedrawFullScreen)
    ->ArgNames({"marks", "offscale", "log"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
}
