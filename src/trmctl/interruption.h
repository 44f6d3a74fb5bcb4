#pragma once

// Ctrl-C and SIGTERM while a command works: the command ends cleanly instead of the
// process ending where it stands.

#include <initializer_list>
#include <utility>
#include <vector>

class Link;

// While it lives, the given signals end the command's work instead of the process.
// A link given is cancelled too, so an exchange in progress gives up at once.
class Interruption {
public:
    explicit Interruption(std::initializer_list<int> signalNumbers, Link *cancels = nullptr);
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    static bool happened();
    // The exit status of a command ended by the signal: 128 + its number.
    static int exitStatus();

private:
    std::vector<std::pair<int, void (*)(int)>> previous_;
};
