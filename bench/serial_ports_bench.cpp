// What opening Communication settings costs: listing the serial ports walks the
// numbers 1..255, looks up each one's device (environment, stored paths, default),
// opens and closes each device that exists and asks the system what it is.
// The machine's own ports are hidden; a number of pseudo-terminals stand for the
// ports present, and the stored paths live in a temporary settings folder.
//
//   build/trm_bench --benchmark_filter=ListSerialPorts
#include "device/serial_open.h"
#include "platform/serial_ports.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr int kHighestNumber = 255;
constexpr int kFirstTypedNumber = 97;

struct Terminal {
    int master = -1;
    int slave = -1;
    std::string device;
};

Terminal openTerminal()
{
    Terminal t;
    char name[128] = {};
    if (openpty(&t.master, &t.slave, name, nullptr, nullptr) == 0)
        t.device = name;
    return t;
}

// state.range(0) pseudo-terminals: half by environment, half as typed paths.
void BM_ListSerialPorts(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    for (int port = 1; port <= kHighestNumber; ++port)
        setenv(("TRM440_COM" + std::to_string(port)).c_str(), "", 1);
    for (int port = kFirstTypedNumber; port <= kHighestNumber; ++port)
        unsetenv(("TRM440_COM" + std::to_string(port)).c_str());
    std::vector<Terminal> terminals;
    for (int i = 0; i < state.range(0); ++i) {
        terminals.push_back(openTerminal());
        if (i % 2 == 0)
            setenv(("TRM440_COM" + std::to_string(2 + i)).c_str(), terminals.back().device.c_str(), 1);
        else
            AssignSerialDevice(terminals.back().device);
    }
    size_t listed = 0;
    for (auto _ : state)
        listed = listSerialPorts(0).size();
    state.counters["ports"] = double(listed);
    for (const Terminal &t : terminals) {
        close(t.master);
        close(t.slave);
    }
    for (int port = 1; port <= kHighestNumber; ++port)
        unsetenv(("TRM440_COM" + std::to_string(port)).c_str());
}
}

BENCHMARK(BM_ListSerialPorts)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
