#pragma once

#include "app/current_link.h"
#include "device/connection.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// Where a controller that went away was reached: the link choice (serial port
// number, or server and TCP port) and, for a serial line, the device to open
// under that number.
struct ProbeTarget {
    LinkChoice choice;
    std::string device;
};

// Asks a controller that went away, from a thread and a link of its own, whether
// it answers again: at most one try a second, each one connection or port open
// and one identity request, until one is answered. Nothing it meets is told to
// the user, and the window never waits on it: the program looks at answered() on
// its own time and then opens its link for real.
class ControllerProbe {
public:
    explicit ControllerProbe(ProbeTarget target);
    // Stops the tries; a try in progress ends within about half a second.
    ~ControllerProbe();
    ControllerProbe(const ControllerProbe &) = delete;
    ControllerProbe &operator=(const ControllerProbe &) = delete;

    // The controller answered a try; no more tries are made.
    bool answered() const { return answered_.load(); }
    // Tries made so far.
    int tries() const { return tries_.load(); }

private:
    void run();
    bool tryOnce();
    bool waitForNextTry(double seconds);

    const ProbeTarget target_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
    std::atomic<int> tries_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<QThread> thread_;  // a QThread: the serial port's notifiers need one
};
