// Loading a firmware file that fills the whole flash window (1,966,080 data
// bytes), Intel HEX and S37 as srec_cat writes them, with our reader and with
// srec_cat converting the same file to binary (a child process, wall time).
// The srec_cat rows carry the ratio srec_cat time / our time.
//
//   build/trm_bench --benchmark_filter=Hex
#include "firmware/hex_image.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The inputs are built once, on the first call of inputs(), and both benchmark bodies share them.
// HexLoad times our reader and leaves its seconds per load in that shared object; SrecCatToBinary
// times a child process on the same file and divides by the stored figure. The load rows therefore
// have to run before the srec_cat rows. A setup failure is kept as text, and each benchmark that
// finds it skips itself.
extern char **environ;

namespace {
struct Format {
    const char *name;
    const char *file;
    std::vector<std::string> srecCatOutput;
    const char *srecCatInput;
};

const Format kFormats[] = {
    {"intel", "window.hex", {"-intel"}, "-intel"},
    {"s37", "window.s37", {"-motorola", "-address-length=4"}, "-motorola"},
};

int spawnAndWait(const std::vector<std::string> &arguments)
{
    // These pointers borrow the strings' storage, so arguments must stay unchanged until the spawn
    // returns. The closing null ends the list for posix_spawnp.
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // srec_cat's warnings (an S37 file without start address) would clutter the table.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects descriptor 2 in the child only; our own stderr stays as it is.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH and returns an error number instead of setting errno; 0 means the child was
    // created.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, so callers need only compare with
    // 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The input files, made once per run in a temporary directory.
struct Inputs {
    QTemporaryDir dir;
    std::string srecCat;
    std::string error;
    std::map<std::string, double> ourSeconds;   // per load, by format

    Inputs()
    {
        srecCat = QStandardPaths::findExecutable("srec_cat").toStdString();
        if (srecCat.empty()) {
            error = "srec_cat (package srecord) not installed";
            return;
        }
        // The fixed seed gives the same bytes in every run, which keeps timings comparable.
        std::mt19937 gen(7);
        QByteArray data(kFlashWindowSize, Qt::Uninitialized);
        for (char &b : data)
            b = char(gen());
        QFile binary(dir.filePath("window.bin"));
        // A short write counts as a failure too.
        if (!binary.open(QIODevice::WriteOnly) || binary.write(data) != data.size()) {
            error = "cannot write the test data";
            return;
        }
        // Closing flushes QFile's buffer, so srec_cat sees the complete file.
        binary.close();
        for (const Format &f : kFormats) {
            // A raw binary starts at address 0; the offset moves it to the start of the flash
            // window.
            std::vector<std::string> arguments = {srecCat, binary.fileName().toStdString(), "-binary", "-offset",
                                                  std::to_string(kFlashFirst), "-o", path(f.file)};
            arguments.insert(arguments.end(), f.srecCatOutput.begin(), f.srecCatOutput.end());
            if (spawnAndWait(arguments) != 0)
                error = "srec_cat could not write " + std::string(f.file);
        }
    }

    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }
};

Inputs &inputs()
{
    static Inputs in;
    return in;
}

void HexLoad(benchmark::State &state, const Format &format)
{
    Inputs &in = inputs();
    if (!in.error.empty()) {
        state.SkipWithError(in.error.c_str());
        return;
    }
    const std::string file = in.path(format.file);
    HexImage image;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::FILE *f = std::fopen(file.c_str(), "rb");
        const int result = image.loadHexFile(f);
        std::fclose(f);
        // The byte count is checked as well, since a load that stopped early would look fast.
        if (result != kHexOk || image.loadedBytes() != int32_t(kFlashWindowSize)) {
            state.SkipWithError("the file did not load completely");
            return;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The library may call this function again with more iterations; the last call's figure
    // stands.
    in.ourSeconds[format.name] = elapsed.count() / double(state.iterations());
    // Counts the size of the text file, not the bytes it encodes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(QFile(QString::fromStdString(file)).size()));
}

void SrecCatToBinary(benchmark::State &state, const Format &format)
{
    Inputs &in = inputs();
    if (!in.error.empty()) {
        state.SkipWithError(in.error.c_str());
        return;
    }
    const std::string file = in.path(format.file);
    const std::vector<std::string> arguments = {in.srecCat, file, format.srecCatInput, "-o", in.path("out.bin"),
                                                "-binary"};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each iteration includes starting the process and waiting for its end.
        if (spawnAndWait(arguments) != 0) {
            state.SkipWithError("srec_cat failed");
            return;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(QFile(QString::fromStdString(file)).size()));
    // With 30 ms for srec_cat and 10 ms for ours the counter shows 3. It is left out when no load
    // of this format was timed before, for example when a filter excludes it.
    if (const auto ours = in.ourSeconds.find(format.name); ours != in.ourSeconds.end())
        state.counters["srec_cat_over_trm"] = elapsed.count() / double(state.iterations()) / ours->second;
}

BENCHMARK_CAPTURE(HexLoad, intel, kFormats[0])->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HexLoad, s37, kFormats[1])->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time matters here: the child's work is not in this thread's CPU time.
BENCHMARK_CAPTURE(SrecCatToBinary, intel, kFormats[0])->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SrecCatToBinary, s37, kFormats[1])->Unit(benchmark::kMillisecond)->UseRealTime();
}
