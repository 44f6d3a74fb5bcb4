/*
 * Writes whole lines to stderr under one mutex.
 */
#include "mqtt/service_log.h"

#include <cstdio>

void ServiceLog::line(const std::string &text)
{
    const std::lock_guard lock(mutex_);
    std::fprintf(stderr, "trm440-mqtt: %s\n", text.c_str());
    std::fflush(stderr);
}

void ServiceLog::change(const std::string &subject, const std::string &text)
{
    {
        const std::lock_guard lock(mutex_);
        std::string &last = last_[subject];
        if (last == text)
            return;
        last = text;
    }
    // Called after the block has released the mutex, since line locks it again and would deadlock.
    line(text);
}
