#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BrokerSession;

// Drives every broker session of the service from one thread: an epoll set of
// the sessions' sockets (descriptors of any number; select() stops at 1024) and
// an eventfd that other threads ring when a session has something to send. The
// client library's non-blocking calls do the rest: read when a socket is readable,
// write while it wants to, and once a second its keep-alive and the sessions'
// reconnection times.
class BrokerLoop {
public:
    using Clock = std::chrono::steady_clock;

    BrokerLoop() = default;
    ~BrokerLoop();
    BrokerLoop(const BrokerLoop &) = delete;
    BrokerLoop &operator=(const BrokerLoop &) = delete;

    // Creates the epoll set and the eventfd and starts the thread; false (error set) when not.
    bool start(std::string &error);
    // From any thread: the session joins the loop, which connects it.
    void add(BrokerSession &session);
    // From any thread: the session has queued a message.
    void wake(BrokerSession &session);
    // From any thread: the session disconnects once what it queued is sent, and
    // connects no more. It stays the loop's until the loop ends.
    void retire(BrokerSession &session);
    // Every session tells its controller offline and disconnects; returns when all
    // are gone from the broker, or a broker that does not take the goodbyes had a second.
    void finish();

    // For the sessions, on the loop's thread: watch fd for reading, and for writing too.
    void watch(BrokerSession &session, int oldFd, int fd, bool writing);

private:
    void run();
    void takeRequests(bool &finishing);
    void tick(Clock::time_point now);
    bool allGone() const;
    void ring();

    int epoll_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::vector<BrokerSession *> sessions_;  // the loop thread's

    std::mutex mutex_;  // guards what other threads hand to the loop
    std::vector<BrokerSession *> added_;
    std::vector<BrokerSession *> writing_;
    std::vector<BrokerSession *> retiring_;
    bool finishing_ = false;
};
