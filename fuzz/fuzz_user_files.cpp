// Arbitrary bytes as the file a user names, through each reader of such files with
// its limits: the bytes go to a real file, which the reader opens without blocking,
// checks and reads as it does in the programs. What it reads line by line (a long
// run, a curve, a firmware file) gives the same as the bytes read whole, and what
// is larger than a limit is refused, never read past it.
// TRM_FUZZ_READER=settings|curve|run|fleet|credentials|firmware|input picks one
// reader; without it the first byte does.
#include "app/curve_file.h"
#include "device/run_record.h"
#include "device/settings_file.h"
#include "firmware/hex_image.h"
#include "mqtt/credentials.h"
#include "mqtt/fleet_config.h"
#include "platform/input_file.h"
#include "platform/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kCapacity = 16;
const char *const kReaders[] = {"settings", "curve", "run", "fleet", "credentials", "firmware", "input"};
constexpr int kReaderCount = int(sizeof kReaders / sizeof *kReaders);

void check(bool holds)
{
    if (!holds)
        std::abort();
}

const std::string &filePath()
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_user_files.XXXXXX";
        const int fd = mkstemp(name);
        check(fd >= 0);
        close(fd);
        return std::string(name);
    }();
    return path;
}

void writeFile(std::string_view bytes)
{
    const int fd = ::open(filePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    check(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fchmod(fd, 0600) == 0);
    close(fd);
}

void settings(std::string_view bytes)
{
    SettingsRecord record;
    std::memset(&record, 0xA5, sizeof record);
    size_t size = 0;
    const int result = readSettingsFile(filePath(), record, &size);
    if (bytes.size() < kSettingsRecordSize) {
        check(result == kSettingsFileTooShort && size == bytes.size());
        return;
    }
    uint8_t saved[kSettingsRecordSize];
    encodeSettingsRecord(record, saved);
    check(result == kSettingsFileOk && std::memcmp(saved, bytes.data(), kSettingsRecordSize) == 0);
}

void curve(std::string_view bytes)
{
    std::string error;
    const std::unique_ptr<InputFile> file = InputFile::open(filePath(), kRunFileLongest, error);
    check(file != nullptr);
    const std::optional<CurveFile> streamed = readCurveFile(file->stream(), int(kCapacity));
    std::istringstream whole{std::string(bytes)};
    const std::optional<CurveFile> read = readCurveFile(whole, int(kCapacity));
    check(bool(streamed) == bool(read));
    if (read)
        check(streamed->samples == read->samples && streamed->scale.range == read->scale.range);
}

bool samePressures(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

void run(std::string_view bytes)
{
    std::string error;
    const std::unique_ptr<InputFile> file = InputFile::open(filePath(), kRunFileLongest, error);
    check(file != nullptr);
    RecordedRun header;
    const std::optional<RunShape> shape = decimateRunRecord(file->stream(), kCapacity, header);
    std::istringstream whole{std::string(bytes)};
    const std::optional<RecordedRun> read = readRunRecord(whole);
    check(bool(shape) == bool(read));
    if (!read)
        return;
    check(shape->pressures.size() <= std::max(kCapacity, size_t(2)));
    // The first lowest and last highest of a stretch are the same whichever way a
    // number that is no number falls; only then is the order of the two defined.
    for (const RunSample &sample : read->samples)
        if (std::isnan(sample.pressure))
            return;
    check(samePressures(shape->pressures, decimatePressure(read->samples, kCapacity)));
}

void fleet(std::string_view bytes)
{
    std::string error, parsedError;
    const bool loaded = loadFleetConfig(filePath(), error).has_value();
    const bool parsed = parseFleetConfig(std::string(bytes), filePath(), parsedError).has_value();
    check(loaded == parsed);
}

void credentials(std::string_view)
{
    std::string error;
    const std::optional<Credentials> read = readCredentials(filePath(), error);
    check(read ? !read->user.empty() : error.rfind(filePath() + ": ", 0) == 0);
}

void firmware(std::string_view bytes)
{
    static HexImage fromFile, fromMemory;
    std::string error;
    const InputFile::Stdio file = InputFile::openStdio(filePath(), kFirmwareFileLongest, error);
    check(file != nullptr);
    std::FILE *memory = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    if (!memory)
        return;   // fmemopen takes no empty buffer everywhere
    const int a = fromFile.loadHexFile(file.get());
    const int b = fromMemory.loadHexFile(memory);
    std::fclose(memory);
    check(a == b && fromFile.loadedBytes() == fromMemory.loadedBytes() && fromFile.imageEnd() == fromMemory.imageEnd());
}

// The helper itself with a small limit taken from the bytes: refused when larger,
// read exactly otherwise, whole, as a stream and by its first bytes.
void input(std::string_view bytes)
{
    const int64_t longest = bytes.empty() ? 0 : int64_t(uint8_t(bytes[0])) * 4;
    std::string error;
    const std::unique_ptr<InputFile> file = InputFile::open(filePath(), longest, error);
    if (int64_t(bytes.size()) > longest) {
        check(file == nullptr && error == filePath() + ": is larger than " + std::to_string(longest) + " bytes");
        return;
    }
    check(file != nullptr);
    check(file->readAll(error) == std::string(bytes));
    const std::string streamed((std::istreambuf_iterator<char>(file->stream())), std::istreambuf_iterator<char>());
    check(streamed == bytes && !file->grewTooLarge());
    check(file->readFirst(7, error) == std::string(bytes.substr(0, 7)));
    const std::string shown = TerminalSafe(bytes);
    for (const char c : shown)
        check(uint8_t(c) >= 0x20 && c != 0x7F);
}

int chosenReader(const uint8_t *data, size_t size)
{
    static const int fixed = [] {
        const char *name = std::getenv("TRM_FUZZ_READER");
        for (int i = 0; name && i < kReaderCount; ++i)
            if (std::strcmp(name, kReaders[i]) == 0)
                return i;
        return -1;
    }();
    if (fixed >= 0)
        return fixed;
    return size == 0 ? 0 : data[0] % kReaderCount;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int reader = chosenReader(data, size);
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    writeFile(bytes);
    switch (reader) {
    case 0: settings(bytes); break;
    case 1: curve(bytes); break;
    case 2: run(bytes); break;
    case 3: fleet(bytes); break;
    case 4: credentials(bytes); break;
    case 5: firmware(bytes); break;
    default: input(bytes); break;
    }
    return 0;
}
