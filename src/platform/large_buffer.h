#pragma once

#include <cstddef>
#include <cstdint>

// Memory for a large buffer, on huge pages where the system offers them: filling
// megabytes then costs a page fault or two instead of hundreds, which dominates
// the start of a short command. Freed with its owner.
class LargeBuffer {
public:
    explicit LargeBuffer(size_t size);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;

    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
    void *mapped_ = nullptr;  // the whole mapping, when the system gave one
    size_t mappedSize_ = 0;
};
