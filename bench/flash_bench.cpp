// The firmware update against the simulator's boot loader: a full-window write
// over TCP loopback, and a write over a pseudo-terminal that the simulator paces
// at 38400 baud 8N1, compared with the time its bytes need on such a line plus
// the pauses the link and the procedure must make (0.01 s before each serial
// request, 1.0 s and the 0.05 s close around each of the two restarts).
//
//   build/trm_bench --benchmark_filter=FlashWrite
#include "device/serial_open.h"
#include "device/tcp_open.h"
#include "device/connection.h"
#include "device/controller.h"
#include "firmware/firmware_update.h"
#include "firmware/hex_image.h"
#include "firmware/update_view.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/popup.h"
#include "simulator.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
constexpr int kBenchSerialPort = 248;
constexpr int kBaud = 38400;
constexpr double kBitsPerByte8N1 = 10;
constexpr int kFrameOverhead = 9;
constexpr double kSwitchPause = 1.0;    // closing and re-opening around each restart
constexpr double kCloseSettle = 0.05;   // the serial link's close
constexpr double kSendSettle = 0.01;    // before every serial request
constexpr double kRestartSeconds = 0.5; // the simulated controller is back before the pause ends

void failOnPopup(const char *what)
{
    SetPopupHandler([what](const PopupRequest &request) {
        std::fprintf(stderr, "%s: unexpected pop-up: %s | %s\n", what, request.title.c_str(), request.text.c_str());
        std::abort();
        return PopupAnswer{};
    });
}

std::string hexByte(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// S3 records of 250 bytes each over count bytes from the window's start.
std::string firmwareText(uint32_t count)
{
    std::string text;
    for (uint32_t at = 0; at < count; at += 250) {
        const uint32_t n = std::min<uint32_t>(250, count - at);
        const uint32_t address = kFlashFirst + at;
        unsigned sum = n + 5;
        std::string line = "S3" + hexByte(n + 5);
        for (int i = 3; i >= 0; --i) {
            sum += (address >> (8 * i)) & 0xFF;
            line += hexByte(address >> (8 * i));
        }
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned b = (at + i) * 13 % 251;
            sum += b;
            line += hexByte(b);
        }
        text += line + hexByte(~sum & 0xFF) + "\n";
    }
    return text;
}

bool loadFirmware(FirmwareUpdater &update, uint32_t count)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("bench.s37").toStdString();
    std::FILE *file = std::fopen(path.c_str(), "w");
    const std::string text = firmwareText(count);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return update.readHexFile(path) == 0;
}

std::unique_ptr<Simulator> startSimulator(SimOptions options)
{
    options.restartSeconds = kRestartSeconds;
    auto sim = std::make_unique<Simulator>(options);
    if (!sim->start()) {
        std::fprintf(stderr, "simulator: %s\n", sim->error().c_str());
        std::abort();
    }
    return sim;
}

// Failures on stderr, nothing else.
UpdateView quietView()
{
    UpdateView view;
    view.line = [](const std::string &text, UpdateLine kind) {
        if (kind == UpdateLine::Failure)
            std::fprintf(stderr, "update failed: %s\n", text.c_str());
    };
    return view;
}

// Times erase and program alone: from the first erase request to the last block.
struct StageTimes {
    double first = -1, last = -1;
    UpdateView view()
    {
        UpdateView view = quietView();
        view.progress = [this](const UpdateProgress &progress) {
            if (progress.stage == UpdateStage::Load)
                return;
            if (first < 0)
                first = Timer();
            last = Timer();
        };
        return view;
    }
};

// Bytes on the wire both ways for the requests the simulator saw (each reply is a
// frame with the payload the command returns), and the pause before each request.
double wireAndSettleSeconds(const Simulator &sim, const SimOptions &options)
{
    double bytes = 0;
    const auto requests = sim.requests();
    for (const auto &frame : requests) {
        bytes += double(frame.size());
        const unsigned cmd = frame.size() >= 5 ? unsigned(frame[3] | frame[4] << 8) : 0;
        size_t reply = 0;
        switch (cmd) {
        case 0x0001: reply = options.identity.size(); break;
        case 0x0003: reply = options.softwareVersion.size(); break;
        case 0xFF00:
        case 0xFF06: reply = 1; break;
        default: break;
        }
        bytes += kFrameOverhead + double(reply);
    }
    return bytes * kBitsPerByte8N1 / kBaud + double(requests.size()) * kSendSettle;
}

void BM_FlashWriteTcp(benchmark::State &state)
{
    failOnPopup("FlashWriteTcp");
    Link link;
    Controller controller(link);
    Connection connection(link);
    FirmwareUpdater update(quietView());
    SimOptions options;
    options.tcpPort = 0;
    auto sim = startSimulator(options);
    if (!loadFirmware(update, kFlashWindowSize) || controller.Dive_InitTCP("127.0.0.1", unsigned(sim->tcpPort()), 1) != 0) {
        state.SkipWithError("no firmware or no TCP link");
        return;
    }
    double transfer = 0;
    for (auto _ : state) {
        StageTimes times;
        update.setView(times.view());
        if (update.updateFirmware(controller, connection, kUpdateWrite, LinkChoice{}) != 0) {
            state.SkipWithError("update failed");
            break;
        }
        transfer += times.last - times.first;
    }
    state.counters["erase_and_program_s"] = transfer / double(state.iterations());
    state.counters["blocks"] = double(kFlashWindowSize / 256);
    update.setView(quietView());
    connection.close();
}

void BM_FlashWritePty38400(benchmark::State &state)
{
    failOnPopup("FlashWritePty38400");
    Link link;
    Controller controller(link);
    Connection connection(link);
    FirmwareUpdater update(quietView());
    SimOptions options;
    options.tcpPort = -1;
    options.serial = true;
    options.serialBaud = kBaud;
    auto sim = startSimulator(options);
    setenv(("TRM440_COM" + std::to_string(kBenchSerialPort)).c_str(), sim->serialDevice().c_str(), 1);
    const uint32_t bytes = uint32_t(state.range(0));
    if (!loadFirmware(update, bytes) || controller.Dive_InitRS232(kBenchSerialPort, 1) != 0) {
        state.SkipWithError("no firmware or no serial link");
        return;
    }
    double measured = 0, expected = 0;
    for (auto _ : state) {
        sim->clearRequests();
        const double start = Timer();
        if (update.updateFirmware(controller, connection, kUpdateWrite, LinkChoice{}) != 0) {
            state.SkipWithError("update failed");
            break;
        }
        measured += Timer() - start;
        expected += wireAndSettleSeconds(*sim, options) + 2 * (kSwitchPause + kCloseSettle);
    }
    state.counters["measured_s"] = measured / double(state.iterations());
    state.counters["wire_and_pauses_s"] = expected / double(state.iterations());
    state.counters["ratio"] = measured / expected;
    connection.close();
}
}

BENCHMARK(BM_FlashWriteTcp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FlashWritePty38400)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
