// Exchange rate and latency of the frame protocol, over TCP loopback and over a
// pseudo-terminal.
//
// TCP: the raw floor (a plain socket client against a minimal peer that answers
// every frame with a 13-byte reply) and the program's protoTalk against a peer of
// the same kind take turns in blocks of 1,000 exchanges inside each repetition, so
// that the machine's speed, which drifts on a shared host, reaches both alike. Each
// repetition reports both sides and the program's over the floor's (to_raw_floor:
// latency medians; cpu_to_raw_floor: CPU time per exchange of the exchanging thread;
// process_cpu_to_raw_floor: of the process, with the peers' threads); the last one
// adds median_to_raw_floor, median_cpu_to_raw_floor and
// median_process_cpu_to_raw_floor: the program's median of 5 repetitions over the
// floor's median of 5. Then the program against the simulator, 5 times. Where the
// scheduler puts the threads swings the figures (a wake-up on the same core or
// across); pinned to one core (taskset -c N) they hold still. Serial: the program
// against the simulator, unpaced and paced at 38400 baud 8N1, the paced median as a
// ratio to the wire time of the two frames plus the settle pause that every serial
// send makes.
//
//   build/trm_bench --benchmark_filter=Exchange
#include "app/current_link.h"
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "link/link.h"
#include "link/proto.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "framing.h"
#include "simulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kBenchSerialPort = 249;
constexpr uint16_t kCmdReadPressure = 0x0200;
constexpr int kPressureRequestBytes = 9;
constexpr int kPressureReplyBytes = 9 + 4;
constexpr double kBitsPerByte8N1 = 10;
constexpr double kSerialSendSettle = 0.010;   // the pause before every serial frame
constexpr int kHeaderBytes = 6;

constexpr int kTcpRepetitions = 5;
constexpr int kTcpBlock = 1000;          // exchanges of one side before the other's turn
constexpr int kTcpBlockPairs = 100;      // a repetition: about 2 s on loopback

// What one run of exchanges gave: the median latency, and the CPU time per exchange
// of the thread that ran them and of the whole process (with the peer's thread: the
// kernel charges the loopback's receive work to either end), in seconds; all 0 when
// an exchange failed.
struct ExchangeCost {
    double median = 0;
    double cpu = 0;
    double processCpu = 0;
};

// The repetitions so far of the raw floor and of the program, side by side.
std::vector<ExchangeCost> rawFloorRuns;
std::vector<ExchangeCost> programRuns;

// The value below which the given share of the values lie.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + std::ptrdiff_t(double(values.size() - 1) * share);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The median over repetitions, of latency or of CPU.
double medianOf(const std::vector<ExchangeCost> &runs, double ExchangeCost::*of)
{
    std::vector<double> values;
    for (const ExchangeCost &run : runs)
        values.push_back(run.*of);
    return median(values);
}

// The program's costs over the floor's, of the given repetitions of each.
void reportToFloor(benchmark::State &state, const std::string &prefix, const std::vector<ExchangeCost> &program,
                   const std::vector<ExchangeCost> &floor)
{
    state.counters[prefix + "to_raw_floor"] =
        medianOf(program, &ExchangeCost::median) / medianOf(floor, &ExchangeCost::median);
    state.counters[prefix + "cpu_to_raw_floor"] = medianOf(program, &ExchangeCost::cpu) / medianOf(floor, &ExchangeCost::cpu);
    state.counters[prefix + "process_cpu_to_raw_floor"] =
        medianOf(program, &ExchangeCost::processCpu) / medianOf(floor, &ExchangeCost::processCpu);
}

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
    ProtoMessage &msg = currentLink().message();
    msg.dest = kNodeController;
    msg.source = kNodePc;
    msg.cmd = kCmdReadPressure;
    msg.len = 0;
    return protoTalk(currentLink(), msg);
}

// Runs exchanges and reports the rate, the median latency and the CPU time per
// exchange.
template <typename Exchange>
ExchangeCost runExchanges(benchmark::State &state, Exchange exchange)
{
    std::vector<double> latencies;
    const double cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processCpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        const double start = Timer();
        if (!exchange()) {
            state.SkipWithError("exchange failed");
            return {};
        }
        latencies.push_back(Timer() - start);
    }
    if (latencies.empty())
        return {};
    const double exchanges = double(latencies.size());
    const ExchangeCost cost{median(latencies), (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) / exchanges,
                            (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart) / exchanges};
    state.counters["exchanges_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["median_ms"] = cost.median * 1000;
    state.counters["p99_ms"] = percentile(latencies, 0.99) * 1000;
    state.counters["cpu_us"] = cost.cpu * 1e6;
    state.counters["process_cpu_us"] = cost.processCpu * 1e6;
    return cost;
}

bool programExchange() { return readPressureOnce() == kProtoOk; }

// ---- a minimal peer on plain sockets: every frame gets a reply of the same command
// with a 4-byte payload, the size of a pressure reply.

bool readExactly(int fd, uint8_t *bytes, size_t count)
{
    while (count > 0) {
        const ssize_t got = ::recv(fd, bytes, count, 0);
        if (got <= 0)
            return false;
        bytes += got;
        count -= size_t(got);
    }
    return true;
}

void setNoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

class RawPeer {
public:
    RawPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), size);
        ::listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawPeer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    unsigned port() const { return port_; }

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            setNoDelay(connection);
            answerFrames(connection);
            ::close(connection);
        }
    }

    static void answerFrames(int connection)
    {
        uint8_t request[1 + kHeaderBytes + kProtoMaxData + 2];
        while (readExactly(connection, request, 1 + kHeaderBytes)) {
            const size_t length = size_t(request[5] | request[6] << 8);
            if (length > size_t(kProtoMaxData) || !readExactly(connection, request + 7, length + 2))
                return;
            const uint16_t cmd = uint16_t(request[3] | request[4] << 8);
            const std::vector<uint8_t> reply = encodeSimFrame({kNodePc, request[1], cmd, {0, 0, 0x7A, 0x44}});
            if (::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) != ssize_t(reply.size()))
                return;
        }
    }

    int listener_ = -1;
    unsigned port_ = 0;
    std::thread thread_;
};

std::unique_ptr<Simulator> startSimulator(SimOptions options)
{
    auto sim = std::make_unique<Simulator>(options);
    if (!sim->start()) {
        std::fprintf(stderr, "simulator: %s\n", sim->error().c_str());
        std::abort();
    }
    return sim;
}

// One side of the comparison: its latencies and CPU time so far.
struct Side {
    std::vector<double> latencies;
    double cpu = 0;
    double processCpu = 0;

    template <typename Exchange>
    bool runBlock(Exchange exchange)
    {
        const double cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processCpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < kTcpBlock; ++i) {
            const double start = Timer();
            if (!exchange())
                return false;
            latencies.push_back(Timer() - start);
        }
        cpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart;
        return true;
    }

    ExchangeCost cost() const
    {
        const double exchanges = double(latencies.size());
        return {median(latencies), cpu / exchanges, processCpu / exchanges};
    }
};

// The floor: a plain blocking socket writes the 9-byte request and reads the 13-byte reply.
class RawClient {
public:
    explicit RawClient(unsigned port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        setNoDelay(fd_);
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool exchange()
    {
        uint8_t reply[kPressureReplyBytes];
        return ::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) == ssize_t(request_.size())
               && readExactly(fd_, reply, sizeof reply);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    const std::vector<uint8_t> request_ = encodeSimFrame({kNodeController, kNodePc, kCmdReadPressure, {}});
};

void reportSide(benchmark::State &state, const std::string &prefix, const ExchangeCost &cost)
{
    state.counters[prefix + "median_ms"] = cost.median * 1000;
    state.counters[prefix + "cpu_us"] = cost.cpu * 1e6;
    state.counters[prefix + "process_cpu_us"] = cost.processCpu * 1e6;
}

void BM_ExchangeTcpOverRawFloor(benchmark::State &state)
{
    failOnPopup();
    resetLinkState();
    RawPeer floorPeer;
    RawPeer programPeer;
    RawClient floorClient(floorPeer.port());
    if (!floorClient.connected() || Dive_InitTCP("127.0.0.1", programPeer.port(), 1) != 0) {
        state.SkipWithError("no connection to a raw peer");
        return;
    }
    Side floor;
    Side program;
    for (auto _ : state) {
        if (!floor.runBlock([&] { return floorClient.exchange(); }) || !program.runBlock(programExchange)) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    Dive_CloseTCP();
    if (program.latencies.empty() || floor.latencies.empty())
        return;
    rawFloorRuns.push_back(floor.cost());
    programRuns.push_back(program.cost());
    reportSide(state, "floor_", floor.cost());
    reportSide(state, "", program.cost());
    reportToFloor(state, "", {program.cost()}, {floor.cost()});
    if (programRuns.size() == size_t(kTcpRepetitions))
        reportToFloor(state, "median_", programRuns, rawFloorRuns);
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
    runExchanges(state, programExchange);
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
    const double latency = runExchanges(state, programExchange).median;
    if (baud > 0 && latency > 0) {
        const double wire = (kPressureRequestBytes + kPressureReplyBytes) * kBitsPerByte8N1 / baud;
        state.counters["to_wire_and_pause"] = latency / (wire + kSerialSendSettle);
    }
    Dive_CloseRS232();
}

void BM_ExchangePty(benchmark::State &state) { serialExchanges(state, 0); }
void BM_ExchangePty38400(benchmark::State &state) { serialExchanges(state, 38400); }
}

BENCHMARK(BM_ExchangeTcpOverRawFloor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kTcpBlockPairs)
    ->Repetitions(kTcpRepetitions)
    ->UseRealTime();
BENCHMARK(BM_ExchangeTcp)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(kTcpRepetitions);
BENCHMARK(BM_ExchangePty)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ExchangePty38400)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
