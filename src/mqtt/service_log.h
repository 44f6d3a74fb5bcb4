#pragma once

#include <map>
#include <mutex>
#include <string>

// The service's lines on stderr (the journal under systemd), from any thread.
// A condition that persists is not told again each time it is seen, but counted:
// the count is told at 10, 100, 1000 … times, and when the subject's text changes.
class ServiceLog {
public:
    void line(const std::string &text);
    // Tells text unless it is what was told last about subject; then counts it.
    void change(const std::string &subject, const std::string &text);

private:
    struct Told {
        std::string text;
        long times = 0;      // in a row
        long toldTimes = 0;  // the count the last line told
    };
    void write(const std::string &text);

    std::mutex mutex_;
    std::map<std::string, Told> last_;
};
