/*
 * Runs the broker sessions of one service on a single epoll thread. Other threads leave session
 * pointers in lists guarded by the mutex and ring the eventfd; the loop thread swaps the lists out
 * and calls the sessions with the mutex released. Socket events go straight to the session whose
 * pointer the epoll entry carries, and the session calls back to change what is watched. A second
 * timer drives keep-alive and reconnection until finishing begins, after which the loop ends when
 * the sessions are gone or the deadline passes. Sessions are held as plain pointers and not taken
 * out again, so they must outlive the thread.
 */
#include "mqtt/broker_loop.h"

#include "mqtt/broker_session.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr int kTickMs = 1000;
constexpr int kMaxEvents = 256;
constexpr auto kGoodbyeTime = std::chrono::seconds(1);
}

BrokerLoop::~BrokerLoop()
{
    // The thread has to be joined before the descriptors close, since it still waits on them.
    finish();
    if (epoll_ >= 0)
        close(epoll_);
    if (wake_ >= 0)
        close(wake_);
}

bool BrokerLoop::start(std::string &error)
{
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    // A null pointer marks the eventfd in run(); the sockets carry their session's address
    // instead.
    event.data.ptr = nullptr;  // the eventfd
    if (epoll_ < 0 || wake_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
        error = std::string("the broker sessions' event loop cannot be set up: ") + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void BrokerLoop::ring()
{
    const uint64_t one = 1;
    // A full counter still wakes the loop; nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
}

void BrokerLoop::add(BrokerSession &session)
{
    {
        const std::lock_guard lock(mutex_);
        added_.push_back(&session);
    }
    ring();
}

void BrokerLoop::wake(BrokerSession &session)
{
    {
        const std::lock_guard lock(mutex_);
        // When markWriting() returns false the session is not listed and the eventfd not rung.
        if (!session.markWriting())
            return;
        writing_.push_back(&session);
    }
    ring();
}

void BrokerLoop::retire(BrokerSession &session)
{
    {
        const std::lock_guard lock(mutex_);
        retiring_.push_back(&session);
    }
    ring();
}

void BrokerLoop::finish()
{
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    // Covers a loop that was never started and a second call, such as the destructor's after an
    // explicit finish().
    if (!thread_.joinable())
        return;
    ring();
    thread_.join();
}

void BrokerLoop::watch(BrokerSession &session, int oldFd, int fd, bool writing)
{
    // A socket the library closed has left the set by itself; its number may be
    // another's by now, which the set does not hold, so a failed removal is fine.
    if (oldFd >= 0 && oldFd != fd)
        epoll_ctl(epoll_, EPOLL_CTL_DEL, oldFd, nullptr);
    if (fd < 0)
        return;
    epoll_event event{};
    // EPOLLOUT is asked for only while something waits to be sent: an idle socket is nearly always
    // writable, and this level-triggered set would then wake the loop without pause.
    event.events = EPOLLIN | (writing ? EPOLLOUT : 0u);
    event.data.ptr = &session;
    if (epoll_ctl(epoll_, oldFd == fd ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) == 0)
        return;
    // The library may give a new socket the number of the old one.
    if (errno == ENOENT)
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    else if (errno == EEXIST)
        epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

void BrokerLoop::takeRequests(bool &finishing)
{
    // Reading resets the counter, and must come before the lists are taken: a request added after
    // the swap rings again and gets its own pass. Read after the swap, that ring could be
    // swallowed and the request left lying.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read_ = read(wake_, &count, sizeof count);
    std::vector<BrokerSession *> added;
    std::vector<BrokerSession *> writing;
    std::vector<BrokerSession *> retiring;
    {
        // Held for the swaps only. Sessions publish with their own mutex held and then take this
        // one in wake(), so calling a session from in here would take the two locks in the
        // opposite order and could deadlock.
        const std::lock_guard lock(mutex_);
        added.swap(added_);
        writing.swap(writing_);
        retiring.swap(retiring_);
        if (finishing_ && !finishing) {
            finishing = true;
            // Sessions already known go through the loop for added ones below, which tells them to
            // finish; the search there keeps them from being listed twice.
            added.insert(added.begin(), sessions_.begin(), sessions_.end());
        }
    }
    for (BrokerSession *session : writing)
        session->flush();
    // Retirements come before additions, so a session added and retired in the same pass is
    // already ending when connectDue() is reached, and does not connect.
    for (BrokerSession *session : retiring)
        session->beginFinish();
    for (BrokerSession *session : added) {
        if (std::find(sessions_.begin(), sessions_.end(), session) == sessions_.end())
            sessions_.push_back(session);
        if (finishing)
            session->beginFinish();
        else
            session->connectDue(Clock::now());
    }
}

void BrokerLoop::tick(Clock::time_point now)
{
    for (BrokerSession *session : sessions_)
        session->tick(now);
}

bool BrokerLoop::allGone() const
{
    // True for an empty list as well, so a loop without sessions ends at once.
    return std::all_of(sessions_.begin(), sessions_.end(), [](const BrokerSession *s) { return s->gone(); });
}

void BrokerLoop::run()
{
    bool finishing = false;
    Clock::time_point nextTick = Clock::now();
    Clock::time_point deadline = Clock::time_point::max();
    epoll_event events[kMaxEvents];
    while (true) {
        const Clock::time_point now = Clock::now();
        if (now >= nextTick) {
            if (!finishing)
                tick(now);
            nextTick = now + std::chrono::milliseconds(kTickMs);
        }
        if (finishing && (allGone() || now >= deadline))
            return;
        // While not finishing, the deadline is the clock's maximum, so the next tick decides the
        // wait.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(nextTick, deadline) - now);
        // The cast to milliseconds cuts off the fraction, so 1 is added: with 0.4 ms left the wait
        // is 1 ms, not 0, which would spin until the tick is due. An interrupted wait returns -1,
        // and the loop below then does nothing.
        const int count = epoll_wait(epoll_, events, kMaxEvents, int(std::max<long>(wait.count(), 0) + 1));
        for (int i = 0; i < count; ++i) {
            if (events[i].data.ptr == nullptr) {
                const bool wasFinishing = finishing;
                takeRequests(finishing);
                // The deadline is set once, on the change to finishing; later rings do not push it
                // back.
                if (finishing && !wasFinishing)
                    deadline = Clock::now() + kGoodbyeTime;
                continue;
            }
            static_cast<BrokerSession *>(events[i].data.ptr)->ready(events[i].events);
        }
    }
}
