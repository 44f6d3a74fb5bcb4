/*
 * Takes the memory from an anonymous mapping aligned to a huge page on Linux, else from the heap.
 * mapped_ stays null for heap memory, which tells the destructor how to free it.
 */
#include "platform/large_buffer.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

LargeBuffer::LargeBuffer(size_t size) : size_(size)
{
#ifdef __linux__
    // One huge page more than asked, so that the buffer can start on a huge-page boundary.
    void *mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        mapped_ = mapped;
        mappedSize_ = size + kHugePage;
        // Rounds up to 2 MiB: a mapping at 0x1000 starts at 0x200000.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(mapped) + kHugePage - 1) & ~(kHugePage - 1);
        data_ = reinterpret_cast<uint8_t *>(start);
        madvise(data_, size, MADV_HUGEPAGE);
        return;
    }
#endif
    data_ = new uint8_t[size];
}

LargeBuffer::~LargeBuffer()
{
#ifdef __linux__
    if (mapped_) {
        munmap(mapped_, mappedSize_);
        return;
    }
#endif
    delete[] data_;
}
