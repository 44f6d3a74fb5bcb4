// Arbitrary text as a curve file ("*.lst"): the reader never takes more samples
// than the memory holds, and whatever it accepts is written back as a file that
// reads to the same curve.
#include "app/curve_file.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {
constexpr int kCapacity = 10000;

std::string written(const CurveFile &curve) { return curveFileText(curve, {1, 2, 3, 4, 5, 2026}); }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    const std::optional<CurveFile> curve = readCurveFile(in, kCapacity);
    if (!curve)
        return 0;
    if (curve->samples.size() > size_t(kCapacity))
        std::abort();
    const std::string text = written(*curve);
    std::istringstream again(text);
    const std::optional<CurveFile> reread = readCurveFile(again, kCapacity);
    if (!reread || reread->samples != curve->samples || reread->scale.range != curve->scale.range ||
        reread->scale.interval != curve->scale.interval || reread->scale.minutes != curve->scale.minutes)
        std::abort();
    if (written(*reread) != text)
        std::abort();
    return 0;
}
