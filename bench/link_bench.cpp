// Exchange rate and latency of the frame protocol against the simulator, over
// TCP loopback and over a pseudo-terminal, and the serial exchange time compared
// with the time the bytes need on a 38400 baud 8N1 line.
//
//   build/trm_bench --benchmark_filter=Exchange
#include "device/serial_link.h"
#include "device/tcp_transport.h"
#include "link/link_state.h"
#include "link/proto.h"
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
constexpr int kBenchSerialPort = 249;
constexpr uint16_t kCmdReadPressure = 0x0200;
constexpr int kPressureRequestBytes = 9;
constexpr int kPressureReplyBytes = 9 + 4;
constexpr double kBitsPerByte8N1 = 10;

void failOnPopup()
{
    SetPopupHandler([](const PopupRequest &request) {
        std::fprintf(stderr, "unexpected pop-up: %s | %s\n", request.title.c_str(),
                     request.text.c_str());
        std::abort();
        return PopupAnswer{};
    });
}

int readPressureOnce()
{
    protoMsg.dest = kNodeController;
    protoMsg.source = kNodePc;
    protoMsg.cmd = kCmdReadPressure;
    protoMsg.len = 0;
    return protoTalk(protoMsg);
}

// Runs exchanges and reports the rate, the median latency and, for a paced
// line, the ratio of measured time to wire time.
void runExchanges(benchmark::State &state, double wireSecondsPerExchange)
{
    std::vector<double> latencies;
    for (auto _ : state) {
        const double start = Timer();
        if (readPressureOnce() != kProtoOk) {
            state.SkipWithError("exchange failed");
            break;
        }
        latencies.push_back(Timer() - start);
    }
    if (latencies.empty())
        return;
    std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
    const double median = latencies[latencies.size() / 2];
    state.counters["exchanges_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["median_ms"] = median * 1000;
    if (wireSecondsPerExchange > 0)
        state.counters["measured_to_wire"] = median / wireSecondsPerExchange;
}

std::unique_ptr<Simulator> startSimulator(SimOptions options)
{
    auto sim = std::make_unique<Simulator>(options);
    if (!sim->start()) {
        std::fprintf(stderr, "simulator: %s\n", sim->error().c_str());
        std::abort();
    }
    return sim;
}

void BM_ExchangeTcp(benchmark::State &state)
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
    runExchanges(state, 0);
    Dive_CloseTCP();
}

void serialExchanges(benchmark::State &state, int baud)
{
    failOnPopup();
    resetLinkState();
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    options.serialBaud = baud;
    auto sim = startSimulator(options);
    setenv(("TRM440_COM" + std::to_string(kBenchSerialPort)).c_str(), sim->serialDevice().c_str(), 1);
    if (Dive_InitRS232(kBenchSerialPort, 1) != 0) {
        state.SkipWithError("no serial link");
        return;
    }
    const double wire =
        baud > 0 ? (kPressureRequestBytes + kPressureReplyBytes) * kBitsPerByte8N1 / baud : 0;
    runExchanges(state, wire);
    Dive_CloseRS232();
}

void BM_ExchangePty(benchmark::State &state) { serialExchanges(state, 0); }
void BM_ExchangePty38400(benchmark::State &state) { serialExchanges(state, 38400); }
}

BENCHMARK(BM_ExchangeTcp)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ExchangePty)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ExchangePty38400)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
