// How soon an exchange that waits on a silent controller ends once another thread
// cancels the link: serial (a pseudo-terminal nobody answers on) and TCP (a loopback
// port that takes the connection and never answers). The counter cancel_ms is the
// median time from the cancel to the end of the exchange.
//
//   build/trm_bench --benchmark_filter=LinkCancel
#include "link/link.h"
#include "link/serial_transport.h"
#include "link/tcp_transport.h"
#include "platform/clock.h"
#include "platform/rs232.h"
#include "support/proto_records.h"
#include "support/silent_peers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kBenchSerialPort = 246;
constexpr double kLongTimeout = 10;  // what an exchange would wait without the cancel
constexpr double kCancelAfter = 0.02;

// Seconds from the cancel to the end of one exchange on link.
double cancelledExchange(Link &link)
{
    link.clearCancel();
    double cancelledAt = 0;
    std::thread canceller([&] {
        Delay(kCancelAfter);
        cancelledAt = Timer();
        link.cancel();
    });
    ProtoMessage request = identityRequest();
    link.exchange(request);
    const double ended = Timer();
    canceller.join();
    return ended - cancelledAt;
}

void measure(benchmark::State &state, Link &link)
{
    const QuietMode quiet(link);
    std::vector<double> spans;
    for (auto _ : state)
        spans.push_back(cancelledExchange(link));
    std::sort(spans.begin(), spans.end());
    state.counters["cancel_ms"] = spans.empty() ? 0 : spans[spans.size() / 2] * 1000;
    state.counters["longest_ms"] = spans.empty() ? 0 : spans.back() * 1000;
}

void BM_LinkCancelSerial(benchmark::State &state)
{
    SilentPty pty;
    SerialPort port;
    if (pty.device().empty() || port.OpenComConfig(kBenchSerialPort, pty.device(), 38400, kParityNone, 8, 1, 128, 128) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    port.SetComTime(kLongTimeout);
    Link link;
    link.attach(std::make_unique<SerialTransport>(std::move(port)));
    measure(state, link);
}

void BM_LinkCancelTcp(benchmark::State &state)
{
    SilentServer server;
    auto line = std::make_unique<TcpTransport>();
    if (server.port() == 0 || line->connect("127.0.0.1", server.port(), 1000) != 0) {
        state.SkipWithError("no loopback port");
        return;
    }
    Link link;
    link.attach(std::move(line));
    measure(state, link);
}
}

BENCHMARK(BM_LinkCancelSerial)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkCancelTcp)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
