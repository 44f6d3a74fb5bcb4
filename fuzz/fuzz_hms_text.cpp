// Arbitrary text through HMStextToSeconds (as the zero-terminated text a control
// holds), and arbitrary seconds through secToHMSstring and back.
#include "device/time_texts.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const double seconds = HMStextToSeconds(text.c_str());
    if (seconds != -1 && !(seconds >= 0))
        std::abort();

    if (size >= sizeof(int32_t)) {
        int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        secToHMSstring(value, true);
        const std::string normal = secToHMSstring(value);
        if (value >= 0 && HMStextToSeconds(normal.c_str()) != double(value))
            std::abort();
    }
    return 0;
}
