/*
 * Writes log lines to stderr under one mutex, which write expects its caller to hold, and thins
 * out repeats by a count kept per subject.
 */
#include "mqtt/service_log.h"

#include <cstdio>

namespace {
bool powerOfTen(long n)
{
    // 1000 divides down to 1, while 20 stops at 2.
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

std::string counted(const std::string &text, long times) { return text + " (" + std::to_string(times) + " times)"; }
}

void ServiceLog::write(const std::string &text)
{
    std::fprintf(stderr, "trm440-mqtt: %s\n", text.c_str());
    std::fflush(stderr);
}

void ServiceLog::line(const std::string &text)
{
    const std::lock_guard lock(mutex_);
    write(text);
}

void ServiceLog::change(const std::string &subject, const std::string &text)
{
    const std::lock_guard lock(mutex_);
    Told &last = last_[subject];
    if (last.text == text) {
        ++last.times;
        if (powerOfTen(last.times)) {
            write(counted(text, last.times));
            last.toldTimes = last.times;
        }
        return;
    }
    // Repeats not yet told are summed up before the new text: after 13 the count was last told at
    // 10, so 13 is told here; after exactly 10 nothing is added.
    if (last.times > last.toldTimes && last.times > 1)
        write(counted(last.text, last.times));
    last = {text, 1, 1};
    write(text);
}
