/*
 * Flushes standard output and reports whether all of it got through, describing a failure on
 * stderr only the first time, however often callers ask.
 */
#include "trmctl/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
bool told = false;
}

bool standardOutputWritten()
{
    // Cleared so that an old error is not named; EIO stands in when the stream's error flag is set
    // but this flush leaves errno at 0.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (!told) {
        told = true;
        std::fprintf(stderr, "trmctl: the output cannot be written to standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
    }
    return false;
}
