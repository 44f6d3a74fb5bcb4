/*
 * Shares one controller's line among several TCP clients. The listener thread, started by start(),
 * accepts clients, cuts their bytes into frames and puts these in queue_. The thread that owns the
 * line calls serveUntil, which takes one job at a time, exchanges it with the controller and
 * leaves the answer in replies_; an eventfd then wakes the listener's poll to send it. Sockets and
 * clients_ belong to the listener while it runs, whereas the queue, replies, counts and session
 * state are shared under mutex_. Log lines are written outside that lock.
 */
#include "mqtt/gateway.h"

#include "device/commands.h"
#include "link/link.h"
#include "link/serial_transport.h"
#include "platform/clock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t kReadChunk = 1040;             // about one longest frame
constexpr double kSerialReplyTimeout = 0.5;     // the serial line's time-out in normal operation
constexpr double kQuietLine = 0.1;             // seconds without an exchange
// The longest sleep in nextJob, and so about the longest time an idle serveUntil goes without
// asking stopping().
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// A frame goes out in one write: a pause this long inside one ends it.
constexpr auto kFrameGap = std::chrono::milliseconds(500);

void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The numeric flags avoid a name lookup, which could block the listener thread and every client
// with it. When the call fails the text is "?:?".
std::string peerText(const sockaddr_storage &peer)
{
    char host[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    getnameinfo(reinterpret_cast<const sockaddr *>(&peer), sizeof peer, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + service;
}

// An error reply of the controller to this request: passed on like any answer.
bool refusal(const ProtoMessage &reply, const ProtoMessage &request, int result)
{
    if (reply.cmd != kCmdErrorReply || reply.dest != kNodePc || reply.source != request.dest || reply.len < 4)
        return false;
    // The code is a signed number, lowest byte first: FE FF FF FF gives 0xFFFFFFFE, which is -2.
    // It must equal the result of the receive, so that the error and the message belong together.
    const int32_t code = int32_t(uint32_t(reply.data[0]) | uint32_t(reply.data[1]) << 8 |
                                 uint32_t(reply.data[2]) << 16 | uint32_t(reply.data[3]) << 24);
    return code == result;
}

// Over a serial line the boot loader switch waits as long as the program gives it.
void setSerialTimeout(Link &link, uint16_t cmd)
{
    if (link.kind() != LinkKind::Serial)
        return;
    // Chosen anew before each exchange, so the request after a boot command gets the normal
    // time-out back.
    const double seconds = cmd == kCmdStartBoot ? kStartBootTimeout
                           : cmd == kCmdExitBoot ? kExitBootTimeout
                                                 : kSerialReplyTimeout;
    if (SerialPort *port = serialPortOf(link))
        port->SetComTime(seconds);
}

// Works on a copy, because receive overwrites the message with the reply and forwardRequest may
// need the request again.
std::optional<ProtoMessage> exchangeOnce(Link &link, const ProtoMessage &request)
{
    ProtoMessage msg = request;
    setSerialTimeout(link, request.cmd);
    const int sent = link.send(msg);
    const int result = sent == kProtoOk ? link.receive(msg) : sent;
    if (result == kProtoOk || refusal(msg, request, result)) {
        // Only an answered exchange counts as talk. After a failure the time stays old, so a later
        // request is more likely to check the line first.
        link.setLastTalkTime(Timer());
        return msg;
    }
    return std::nullopt;
}
}

std::optional<ProtoMessage> forwardRequest(Link &link, const ProtoMessage &request,
                                           const std::function<bool()> &openLine)
{
    // Nothing the gateway does on the line is the user's business: its failures
    // are the client's, who sees no reply.
    const QuietMode quiet(link);
    // After a pause, learn of a connection the controller closed meanwhile (a
    // restart) before sending into it, rather than from a reply that does not
    // come. Back-to-back exchanges skip the wait this costs.
    if (Timer() - link.lastTalkTime() > kQuietLine)
        link.processEvents();
    if (!link.open() && !openLine())
        return std::nullopt;
    // Silence on a line that is still open is final; only a line found closed leads to the second
    // try, so a request goes out at most twice.
    std::optional<ProtoMessage> reply = exchangeOnce(link, request);
    // The controller dropped the line (a restart): open it and ask once more.
    if (!reply && !link.open() && openLine())
        reply = exchangeOnce(link, request);
    return reply;
}

// Used by the listener thread alone. Destroying a Client does not close fd: dropClient and stop do
// that before they erase it.
struct Gateway::Client {
    uint64_t id = 0;
    int fd = -1;
    std::string peer;
    RequestFramer framer;
    std::deque<ProtoMessage> backlog;  // frames read but not yet queued
    std::vector<uint8_t> outbox;       // replies not yet written
    Clock::time_point lastRead{};
};

// Opens nothing: the port is taken and the thread started in start().
Gateway::Gateway(std::string name, std::string address, unsigned port, double serviceTimeout, ServiceLog &log)
    : name_(std::move(name)), address_(std::move(address)), port_(port), log_(log), session_(serviceTimeout)
{
}

Gateway::~Gateway() { stop(); }

bool Gateway::start(std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port_);
    const std::string where = name_ + ": gateway " + address_ + ":" + service;
    if (const int failed = getaddrinfo(address_.c_str(), service.c_str(), &hints, &found); failed != 0) {
        error = where + ": " + gai_strerror(failed);
        return false;
    }
    // Only the first address found is tried.
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    // Lets a restarted service bind the port while old connections on it are still in TIME_WAIT.
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, kMaxClients) != 0) {
        // The text is made from errno before freeaddrinfo and close, which may change it.
        error = where + ": " + std::strerror(errno);
        freeaddrinfo(found);
        if (fd >= 0)
            close(fd);
        return false;
    }
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // For port 0 the system picks the port, so the real one is asked back from the socket.
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    boundPort_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(bound).sin6_port
                                                   : reinterpret_cast<sockaddr_in &>(bound).sin_port);
    // acceptClients accepts until nothing is left; on a blocking socket its last call would hang
    // the listener thread.
    makeNonBlocking(fd);
    listenFd_ = fd;
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Started last, since run() reads both descriptors without a lock.
    thread_ = std::thread([this] { run(); });
    return true;
}

// May be called again, as the destructor does: by then the thread is no longer joinable, the
// clients are gone and the descriptors are -1.
void Gateway::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    jobReady_.notify_all();
    if (thread_.joinable()) {
        // The listener's poll has no time-out, so stop_ alone would not be noticed until some
        // socket stirred.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // Only after the join, because until then the listener thread uses these sockets and the map.
    for (auto &[id, client] : clients_)
        close(client->fd);
    clients_.clear();
    for (int *fd : {&listenFd_, &wakeFd_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

void Gateway::wake() { jobReady_.notify_all(); }

// ---- the listener's thread

void Gateway::run()
{
    std::vector<pollfd> watched;
    std::vector<uint64_t> owners;  // the client of each watched socket after the first two
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        // The first two places are fixed, so the client in owners[i] has its socket in watched[i +
        // 2].
        watched.assign({{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}});
        owners.clear();
        for (auto &[id, client] : clients_) {
            queueBacklog(*client);
            // A client with its queue full is not read until its replies went out.
            short events = client->backlog.empty() ? POLLIN : 0;
            // Asked for only while something is left to send; a socket is writable nearly all the
            // time and poll would return at once.
            if (!client->outbox.empty())
                events |= POLLOUT;
            watched.push_back({client->fd, events, 0});
            owners.push_back(id);
        }
        poll(watched.data(), watched.size(), -1);
        if (watched[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
        // Comes before the clients' events and may drop clients, which is why each owner is looked
        // up again below.
        takeReplies();
        std::vector<uint64_t> gone;
        for (size_t i = 0; i < owners.size(); ++i) {
            const auto found = clients_.find(owners[i]);
            if (found == clients_.end())
                continue;
            Client &client = *found->second;
            const short events = watched[i + 2].revents;
            // A client that hung up while its queue is full is not read to its end:
            // what it sent would pile up unbounded.
            const bool reading = watched[i + 2].events & POLLIN;
            const bool hungUp = events & (POLLHUP | POLLERR);
            if ((hungUp && !reading) || ((events & POLLIN || hungUp) && !readFrom(client)) ||
                ((events & POLLOUT) && !writeTo(client)))
                gone.push_back(client.id);
        }
        // Dropped before new clients are accepted, so the places they free count at once against
        // kMaxClients.
        for (const uint64_t id : gone)
            dropClient(id);
        if (watched[0].revents & POLLIN)
            acceptClients();
        tellNews();
    }
}

void Gateway::acceptClients()
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // A client over the limit is accepted and closed at once. Left waiting, it would keep the
        // listening socket readable and poll would never rest.
        if (clients_.size() >= size_t(kMaxClients)) {
            log_.line(name_ + ": gateway refuses " + peerText(peer) + ": " + std::to_string(kMaxClients) +
                      " clients already connected");
            close(fd);
            continue;
        }
        // Frames are small, and without this the system may hold one back to join it with later
        // data.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>();
        client->id = nextId_++;
        client->fd = fd;
        client->peer = peerText(peer);
        clients_[client->id] = std::move(client);
    }
}

// False when the client is gone, or closed for sending nothing but garbage.
bool Gateway::readFrom(Client &client)
{
    uint8_t bytes[kReadChunk];
    const ssize_t count = read(client.fd, bytes, sizeof bytes);
    // No data yet or an interrupting signal is no fault of the connection, so the client stays.
    if (count < 0)
        return errno == EAGAIN || errno == EINTR;
    if (count == 0)
        return false;
    std::vector<ProtoMessage> frames;
    const Clock::time_point now = Clock::now();
    // Must come before the new bytes are fed, or the start of a fresh frame would be taken for the
    // rest of the stale one.
    if (client.framer.held() > 0 && now - client.lastRead > kFrameGap)
        client.framer.giveUpHeld(frames);
    client.lastRead = now;
    client.framer.feed(bytes, size_t(count), frames);
    client.backlog.insert(client.backlog.end(), frames.begin(), frames.end());
    // Tested before queueBacklog, so frames read together with the last garbage are not sent to
    // the controller.
    if (client.framer.dropped() > kGarbageLimit) {
        log_.line(name_ + ": gateway closes client " + std::to_string(client.id) + " (" + client.peer + "): " +
                  std::to_string(client.framer.dropped()) + " bytes without a valid frame");
        return false;
    }
    queueBacklog(client);
    return true;
}

bool Gateway::writeTo(Client &client)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would by
    // default end the whole process.
    const ssize_t written = send(client.fd, client.outbox.data(), client.outbox.size(), MSG_NOSIGNAL);
    if (written < 0)
        return errno == EAGAIN || errno == EINTR;
    // The socket may take only part. The rest stays at the front of the outbox, and run() then
    // waits for POLLOUT.
    client.outbox.erase(client.outbox.begin(), client.outbox.begin() + written);
    return true;
}

// Moves frames into the shared queue up to the client's limit. Six frames sent at once put 4 in
// queue_ and leave 2 in the backlog, and reading stops; each finished exchange lets one more in,
// so after two the backlog is empty and the client is read again.
void Gateway::queueBacklog(Client &client)
{
    if (client.backlog.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        int &waiting = waiting_[client.id];
        while (!client.backlog.empty() && waiting < kClientQueue) {
            // The arrival is stamped here under the lock, not when the bytes were read, so the
            // times in queue_ never decrease and looking at the front is enough in nextJob.
            queue_.push_back({client.id, client.backlog.front(), Clock::now()});
            client.backlog.pop_front();
            ++waiting;
        }
    }
    jobReady_.notify_all();
}

void Gateway::takeReplies()
{
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> replies;
    {
        const std::lock_guard lock(mutex_);
        // Taken out in one swap, so the thread that owns the line does not wait for the lock while
        // sockets are written.
        replies.swap(replies_);
    }
    std::vector<uint64_t> gone;
    for (auto &[id, bytes] : replies) {
        const auto found = clients_.find(id);
        if (found == clients_.end())
            continue;
        Client &client = *found->second;
        client.outbox.insert(client.outbox.end(), bytes.begin(), bytes.end());
        // The limit is tested after the write, so it counts only what the socket would not take.
        if (!writeTo(client) || client.outbox.size() > kOutboxLimit)
            gone.push_back(id);
    }
    // A client with several replies can be listed twice; dropClient ignores an id it no longer
    // finds.
    for (const uint64_t id : gone)
        dropClient(id);
}

void Gateway::dropClient(uint64_t id)
{
    const auto found = clients_.find(id);
    if (found == clients_.end())
        return;
    close(found->second->fd);
    clients_.erase(found);
    const std::lock_guard lock(mutex_);
    // Its requests not yet sent are of no use to anyone.
    std::erase_if(queue_, [id](const Job &job) { return job.client == id; });
    // This also marks a request under way as abandoned: serveUntil finds no count for the client
    // and discards the reply.
    waiting_.erase(id);
    session_.clientGone(id, Clock::now());
}

// Takes the lock itself, so it must be called without it. Both threads call it, and the log is
// written after the lock is released.
void Gateway::tellNews()
{
    std::vector<std::string> news;
    {
        const std::lock_guard lock(mutex_);
        news = session_.takeNews();
    }
    for (const std::string &line : news)
        log_.line(name_ + ": " + line);
}

// ---- the line's thread

bool Gateway::nextJob(Job &job, Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    // Judged by arrival, not by the present time. With a deadline of 10.0 s, a request that
    // arrived at 9.9 is still served at 10.2, while one from 10.1 stays queued for the next call,
    // after the poll.
    const auto due = [&] { return stop_ || (!queue_.empty() && queue_.front().arrival <= deadline); };
    jobReady_.wait_until(lock, std::min(deadline, Clock::now() + kStopCheck), due);
    // Asked again because the wait also ends by time-out, with nothing due.
    if (stop_ || queue_.empty() || queue_.front().arrival > deadline)
        return false;
    job = queue_.front();
    queue_.pop_front();
    session_.request(job.client, job.request.cmd, Clock::now());
    return true;
}

void Gateway::serveUntil(Link &link, Clock::time_point deadline, const std::function<bool()> &stopping,
                         const std::function<bool()> &openLine)
{
    while (!stopping()) {
        Job job;
        // False may mean just that the short wait ran out, so only the clock decides whether the
        // turn is over.
        if (!nextJob(job, deadline)) {
            if (Clock::now() >= deadline)
                return;
            continue;
        }
        tellNews();
        // Runs without the lock, so the listener goes on reading and queueing during a slow
        // exchange.
        const std::optional<ProtoMessage> reply = forwardRequest(link, job.request, openLine);
        {
            const std::lock_guard lock(mutex_);
            session_.reply(job.client, job.request.cmd, reply ? &*reply : nullptr, Clock::now());
            // The count goes down with or without a reply; otherwise each unanswered request would
            // cost the client one of its places for good.
            if (const auto waiting = waiting_.find(job.client); waiting != waiting_.end()) {
                --waiting->second;
                if (reply)
                    replies_.emplace_back(job.client, frameBytes(*reply));
            }
        }
        tellNews();
        // Written even when there is no reply, since the freed place may let the listener queue a
        // waiting frame and read the client again.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    }
}

bool Gateway::inService()
{
    bool active = false;
    {
        const std::lock_guard lock(mutex_);
        active = session_.active(Clock::now());
    }
    // Outside the block above, because tellNews locks the same mutex, which one thread cannot lock
    // twice.
    tellNews();
    return active;
}
