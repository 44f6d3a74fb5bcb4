// How long the window goes without a turn of its event loop while the program
// waits for a controller that went silent on its serial line (adapter present):
// the program runs headless against the simulator on a pseudo-terminal, every box
// is answered as Enter answers it, and the loop runs for the given seconds with
// the background tries going on. The counter longest_gap_ms is the figure;
// exit_ms is how long the end of the program then takes (the tries stop first).
//
//   QT_QPA_PLATFORM=offscreen build/trm_bench --benchmark_filter=LinkWait
#include "app/panels.h"
#include "app/startup.h"
#include "app/uir.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "simulator.h"
#include "support/loop_gap.h"
#include "ui/ui.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr int kBenchSerialPort = 247;


void BM_LinkWaitLongestLoopGap(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("registry")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("registry")));
    setenv("TRM440_CONFIG", dir.filePath(QStringLiteral("trm440.ini")).toUtf8().constData(), 1);
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    Simulator sim(options);
    if (!sim.start()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    const std::string variable = "TRM440_COM" + std::to_string(kBenchSerialPort);
    setenv(variable.c_str(), sim.serialDevice().c_str(), 1);
    int questions = 0;
    SetPopupHandler([&](const PopupRequest &request) {
        questions += request.kind == PopupKind::Confirm;
        return PopupAnswer{};
    });
    std::vector<std::string> texts{"tr441", std::to_string(kBenchSerialPort)};
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int argc = int(texts.size());
    if (startUp(argc, argv.data()) != 0) {
        state.SkipWithError("the program did not start");
        return;
    }
    SimFaults silent;
    silent.silent = true;
    sim.setFaults(silent);
    for (int i = 0; i < 5; ++i)
        FireTimerTick(panels.meas, MEAS_TIMER);
    double gap = 0;
    for (auto _ : state)
        gap = LongestEventLoopGap(double(state.range(0)));
    state.counters["longest_gap_ms"] = gap * 1000;
    state.counters["questions"] = questions;
    state.counters["tries"] = sim.requestCount();
    const double ending = Timer();
    shutDown();
    state.counters["exit_ms"] = (Timer() - ending) * 1000;
    SetPopupHandler({});
    unsetenv(variable.c_str());
}
}

BENCHMARK(BM_LinkWaitLongestLoopGap)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
