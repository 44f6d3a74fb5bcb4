#pragma once

#include <map>
#include <mutex>
#include <string>

// The service's lines on stderr (the journal under systemd), from any thread.
// A condition that persists is told once: a subject's line is repeated only
// when its text changes.
class ServiceLog {
public:
    void line(const std::string &text);
    // Tells text unless it is what was told last about subject.
    void change(const std::string &subject, const std::string &text);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> last_;
};
