#pragma once

#include <cstddef>
#include <cstdint>

// Memory for a large buffer that lives as long as the program, on huge pages where
// the system offers them: filling megabytes then costs a page fault or two instead
// of hundreds, which dominates the start of a short command. Never freed.
uint8_t *AllocateLargeBuffer(size_t size);
