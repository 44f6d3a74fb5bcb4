/*
 * Reads the status pseudo-file word by word, skipping the rest of each unmatched line, until the
 * resident size turns up.
 */
#include "resident_memory.h"

#include <fstream>
#include <string>

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kilobytes = 0;
        if (key == "VmRSS:" && status >> kilobytes)
            return kilobytes / 1024;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}
