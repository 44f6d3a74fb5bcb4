#include "trmctl/interruption.h"

#include "link/link.h"

#include <atomic>
#include <csignal>

namespace {
// Set by the signal handler, so they can only be values of the process.
volatile std::sig_atomic_t interruptedBy = 0;
std::atomic<Link *> cancelled{nullptr};
static_assert(std::atomic<Link *>::is_always_lock_free);

extern "C" void onInterrupt(int signal)
{
    interruptedBy = signal;
    if (Link *link = cancelled.load())
        link->cancel();
}
}

Interruption::Interruption(std::initializer_list<int> signalNumbers, Link *cancels)
{
    interruptedBy = 0;
    cancelled.store(cancels);
    for (int signal : signalNumbers)
        previous_.emplace_back(signal, std::signal(signal, onInterrupt));
}

Interruption::~Interruption()
{
    for (const auto &[signal, handler] : previous_)
        std::signal(signal, handler);
    cancelled.store(nullptr);
}

bool Interruption::happened() { return interruptedBy != 0; }

int Interruption::exitStatus() { return 128 + int(interruptedBy); }
