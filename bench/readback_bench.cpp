// How long the user interface is held at a connection by the read-back's
// exchanges (settings, the five version texts, factory record, MAC address,
// operating time and, in test mode, the error list), against the simulator over
// TCP loopback and over a pseudo-terminal paced at 38400 baud 8N1; and the
// factory unlock with the record write that "send" performs. Both sides read
// the site configuration of the source tree (config/trm440.ini).
//
//   build/trm_bench --benchmark_filter=Readback
#include "app/current_link.h"
#include "app/factory_panel.h"
#include "app/working_records.h"
#include "device/commands.h"
#include "device/records.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "simulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kBenchSerialPort = 248;
constexpr int kErrorRoom = 40;

void failOnPopup()
{
    SetPopupHandler([](const PopupRequest &request) {
        std::fprintf(stderr, "unexpected pop-up: %s | %s\n", request.title.c_str(), request.text.c_str());
        std::abort();
        return PopupAnswer{};
    });
}

// The exchanges of one read-back in test mode, as the program makes them.
bool readBack()
{
    SettingsRecord settings{};
    FactoryRecord factory{};
    std::string version(5 * 1024 + 64, '\0');
    char mac[kMacTextSize];
    int runtime = 0;
    int32_t errors[kErrorRoom];
    int count = kErrorRoom;
    return Dive_ReadSettings(settings) == 0 && Dive_ReadVersion(version.data(), version.size()) == 0 &&
           Dive_ReadFactorySettings(factory) == 0 && Dive_GetMAC(mac, sizeof mac) == 0 &&
           Dive_GetRuntime(runtime) == 0 && Dive_GetErrorList(errors, count, 0) == 0;
}

// "send" of the factory panel: the unlock handshake and the record write, with
// the salt of the site configuration that the simulator reads as well.
bool unlockAndWrite()
{
    return enableFactorySettings() == 0 && Dive_WriteFactorySettings(workingFactory) == 0;
}

void measure(benchmark::State &state, bool (*sequence)())
{
    std::vector<double> times;
    for (auto _ : state) {
        const double start = Timer();
        if (!sequence()) {
            state.SkipWithError("exchange failed");
            break;
        }
        times.push_back(Timer() - start);
    }
    if (times.empty())
        return;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
}

std::unique_ptr<Simulator> startSimulator(SimOptions options)
{
    options.errors = {int32_t(0xFF8B0001), int32_t(0xFF860002), 3};
    auto sim = std::make_unique<Simulator>(options);
    if (!sim->start()) {
        std::fprintf(stderr, "simulator: %s\n", sim->error().c_str());
        std::abort();
    }
    return sim;
}

void overTcp(benchmark::State &state, bool (*sequence)())
{
    failOnPopup();
    resetLinkState();
    SimOptions options;
    options.tcpPort = 0;
    auto sim = startSimulator(options);
    if (Dive_InitTCP("127.0.0.1", unsigned(sim->tcpPort()), 1) != 0) {
        state.SkipWithError("no TCP link");
        return;
    }
    if (Dive_ReadFactorySettings(workingFactory) != 0)
        state.SkipWithError("no factory record");
    else
        measure(state, sequence);
    Dive_CloseTCP();
}

void overSerial38400(benchmark::State &state, bool (*sequence)())
{
    failOnPopup();
    resetLinkState();
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    options.serialBaud = 38400;
    auto sim = startSimulator(options);
    setenv(("TRM440_COM" + std::to_string(kBenchSerialPort)).c_str(), sim->serialDevice().c_str(), 1);
    if (Dive_InitRS232(kBenchSerialPort, 1) != 0) {
        state.SkipWithError("no serial link");
        return;
    }
    if (Dive_ReadFactorySettings(workingFactory) != 0)
        state.SkipWithError("no factory record");
    else
        measure(state, sequence);
    Dive_CloseRS232();
}

void BM_ReadbackTcp(benchmark::State &state) { overTcp(state, readBack); }
void BM_ReadbackPty38400(benchmark::State &state) { overSerial38400(state, readBack); }
void BM_ReadbackUnlockTcp(benchmark::State &state) { overTcp(state, unlockAndWrite); }
void BM_ReadbackUnlockPty38400(benchmark::State &state) { overSerial38400(state, unlockAndWrite); }
}

BENCHMARK(BM_ReadbackTcp)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadbackPty38400)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadbackUnlockTcp)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadbackUnlockPty38400)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
