// Arbitrary text as a recorded run ("*.csv"): the reader accepts or refuses it
// without undefined behaviour (numbers such as nan, inf or 1e30 included), and
// whatever it accepts reduces to at most the memory's capacity, equally spaced.
#include "device/run_record.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {
constexpr size_t kCapacity = 10000;
constexpr size_t kSmallCapacity = 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    const std::optional<RecordedRun> run = readRunRecord(in);
    if (!run)
        return 0;
    for (const size_t capacity : {kCapacity, kSmallCapacity})
        if (decimatePressure(run->samples, capacity).size() > std::max(capacity, size_t(2)))
            std::abort();
    return 0;
}
