// Arbitrary text through the Intel HEX reader: no read or write outside the image
// or the line, a known result code, and stored bytes only inside the flash window.
#include "firmware/hex_image.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int result = loadIntelHex(std::string_view(reinterpret_cast<const char *>(data), size));
    if (std::strcmp(errhex(result), "unknown") == 0)
        std::abort();
    uint32_t lowest = 0, highest = 0;
    if (hexWrittenRange(lowest, highest) && (lowest < kFlashFirst || highest > kFlashLast))
        std::abort();
    if ((hexLoadedBytes() == 0) != !hexWrittenRange(lowest, highest))
        std::abort();
    return 0;
}
