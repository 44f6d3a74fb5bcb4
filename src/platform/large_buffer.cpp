#include "platform/large_buffer.h"


#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

uint8_t *AllocateLargeBuffer(size_t size)
{
#ifdef __linux__
    // One huge page more than asked, so that the buffer can start on a huge-page boundary.
    void *mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(mapped) + kHugePage - 1) & ~(kHugePage - 1);
        auto *buffer = reinterpret_cast<uint8_t *>(start);
        madvise(buffer, size, MADV_HUGEPAGE);
        return buffer;
    }
#endif
    return new uint8_t[size];
}
