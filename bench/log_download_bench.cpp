// Download of a 10,000-sample log file into a text log file over the
// pseudo-terminal paced like a 38400 baud 8N1 line, against the time its bytes
// need on such a line (requests and replies of every 512-byte block).
//
//   build/trm_bench --benchmark_filter=LogDownload
#include "app/current_link.h"
#include "device/log_files.h"
#include "device/serial_open.h"
#include "link/crc8.h"
#include "link/link.h"
#include "link/proto.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "simulator.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr int kBenchSerialPort = 248;
constexpr int kSamples = 10000;
constexpr int kBaud = 38400;
constexpr double kBitsPerByte8N1 = 10;
// Frame overhead plus 12 payload bytes, charged once per block on top of the reply.
constexpr int kBlockRequestBytes = kProtoFrameOverhead + 12;

// Each sample is 8 bytes, the last a CRC over the seven before it, so 10,000 samples make 80,000
// bytes.
std::vector<uint8_t> pumpDownSamples()
{
    std::vector<uint8_t> data;
    for (int i = 0; i < kSamples; ++i) {
        // Falls by one per sample from 10130 to 131, so it never wraps below zero; it is stored
        // low byte first.
        const uint16_t pressure = uint16_t(10130 - i);
        uint8_t sample[8] = {0x5A, uint8_t(i & 0x0B), uint8_t(pressure), uint8_t(pressure >> 8), 0xE8, 0x03,
                             uint8_t(i % 101)};
        sample[7] = crc8_get(0, sample, 7);
        data.insert(data.end(), sample, sample + 8);
    }
    return data;
}

// Adds one request and one framed reply per block, the last reply carrying only what is left: 1000
// bytes give replies of 512 and 488. Pauses between frames are not counted.
double wireSeconds(int32_t length)
{
    double bytes = 0;
    for (int32_t offset = 0; offset < length; offset += kLogBlockSize)
        bytes += kBlockRequestBytes + kProtoFrameOverhead + std::min(kLogBlockSize, length - offset);
    return bytes * kBitsPerByte8N1 / kBaud;
}

void BM_LogDownloadPty38400(benchmark::State &state)
{
    SetPopupHandler([](const PopupRequest &request) {
        std::fprintf(stderr, "unexpected pop-up: %s | %s\n", request.title.c_str(), request.text.c_str());
        std::abort();
        // Never reached; it gives the lambda its return type.
        return PopupAnswer{};
    });
    resetLinkState();
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    options.serialBaud = kBaud;
    options.earlierLogs = false;
    Simulator sim(options);
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    SimLogFile file;
    file.data = pumpDownSamples();
    const uint32_t number = sim.addLogFile(file);
    // Must be set before the open below, which finds the pseudo-terminal through this variable.
    setenv(("TRM440_COM" + std::to_string(kBenchSerialPort)).c_str(), sim.serialDevice().c_str(), 1);
    LogHeader header{};
    if (Dive_InitRS232(kBenchSerialPort, 1) != 0 || Dive_GetLogInfo(number, header) != 0) {
        state.SkipWithError("no serial link");
        return;
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath("bench.trl").toStdString();
    double seconds = 0;
    for (auto _ : state) {
        const double start = Timer();
        if (Dive_GetLogFile(header, number, logByteLength(header), path) != 0) {
            state.SkipWithError("download failed");
            // Leaves the loop but still reaches the close at the end; seconds stays 0.
            break;
        }
        seconds = Timer() - start;
        state.SetIterationTime(seconds);
    }
    const double wire = wireSeconds(logByteLength(header));
    state.counters["download_s"] = seconds;
    state.counters["wire_s"] = wire;
    // 1 would mean the line alone sets the pace; the excess is time spent beyond the bytes
    // themselves.
    state.counters["measured_to_wire"] = seconds / wire;
    Dive_CloseRS232();
}
}

// One pass is enough: 80,000 bytes at 10 bits each already need about 20.8 s at 38400 baud. Manual
// time keeps the simulator's start and the connection out of the result.
BENCHMARK(BM_LogDownloadPty38400)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
