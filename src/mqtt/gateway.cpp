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

#include <algorithm>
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

std::optional<ProtoMessage> exchangeOnce(Link &link, const ProtoMessage &request)
{
    ProtoMessage msg = request;
    setSerialTimeout(link, request.cmd);
    const int sent = link.send(msg);
    const int result = sent == kProtoOk ? link.receive(msg) : sent;
    // An error reply of the controller is passed on like any answer.
    if (result == kProtoOk || refusedBy(msg, request, result)) {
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

struct Gateway::Client {
    uint64_t id = 0;
    int fd = -1;
    std::string peer;
    RequestFramer framer;          // bytes read, frames not yet queued
    std::vector<uint8_t> outbox;   // replies not yet written
    Clock::time_point lastHeard{}; // when it last sent anything, or connected
    // Whether it is read, and since when: while its queue is full it is not, and
    // what it sent meanwhile waits on the socket, however long it took to serve.
    bool beingRead = false;
    Clock::time_point beingReadSince{};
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
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, kMaxClients) != 0) {
        error = where + ": " + std::strerror(errno);
        freeaddrinfo(found);
        if (fd >= 0)
            close(fd);
        return false;
    }
    if (!isLoopback(found->ai_addr))
        log_.line(where + " is open beyond this host: whoever reaches it reads the controller and runs "
                          "every command that needs no password");
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    boundPort_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(bound).sin6_port
                                                   : reinterpret_cast<sockaddr_in &>(bound).sin_port);
    makeNonBlocking(fd);
    listenFd_ = fd;
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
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
        watched.assign({{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}});
        owners.clear();
        for (auto &[id, client] : clients_) {
            // A client with its queue full is not read until its replies went out;
            // that it left is seen all the same.
            short events = POLLRDHUP;
            const bool room = queueFrames(*client);
            if (room && !client->beingRead)
                client->beingReadSince = Clock::now();
            client->beingRead = room;
            if (room)
                events |= POLLIN;
            if (!client->outbox.empty())
                events |= POLLOUT;
            watched.push_back({client->fd, events, 0});
            owners.push_back(id);
        }
        poll(watched.data(), watched.size(), refusalWait());
        if (watched[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
        takeReplies();
        std::vector<uint64_t> gone;
        for (size_t i = 0; i < owners.size(); ++i) {
            const auto found = clients_.find(owners[i]);
            if (found == clients_.end())
                continue;
            Client &client = *found->second;
            const short events = watched[i + 2].revents;
            if ((events & (POLLRDHUP | POLLHUP | POLLERR)) || ((events & POLLIN) && !readFrom(client)) ||
                ((events & POLLOUT) && !writeTo(client)))
                gone.push_back(client.id);
        }
        for (const uint64_t id : gone)
            dropClient(id);
        if (watched[0].revents & POLLIN)
            acceptClients();
        tellRefusals(Clock::now());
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
        if (clients_.size() >= size_t(kMaxClients) && !freeSlot(peerText(peer))) {
            refused(peerText(peer));
            close(fd);
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>();
        client->id = nextId_++;
        client->fd = fd;
        client->peer = peerText(peer);
        client->lastHeard = Clock::now();
        clients_[client->id] = std::move(client);
    }
}

// Closes the client silent longest for the newcomer, if it has been silent for
// kSilentSlot. A client with requests waiting, or in a service session, is not
// silent: it waits for the controller.
bool Gateway::freeSlot(const std::string &newcomer)
{
    const Client *silent = nullptr;
    {
        const std::lock_guard lock(mutex_);
        for (const auto &[id, client] : clients_) {
            const auto waiting = waiting_.find(id);
            if ((waiting != waiting_.end() && waiting->second > 0) || id == session_.owner())
                continue;
            if (!silent || client->lastHeard < silent->lastHeard)
                silent = client.get();
        }
    }
    const Clock::duration quiet = silent ? Clock::now() - silent->lastHeard : Clock::duration::zero();
    if (!silent || quiet < kSilentSlot)
        return false;
    log_.line(name_ + ": gateway closes client " + std::to_string(silent->id) + " (" + silent->peer + "), silent for " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(quiet).count()) +
              " s: its slot goes to " + newcomer);
    dropClient(silent->id);
    return true;
}

// Refusals are told at most once a period, with their count.
void Gateway::refused(const std::string &peer)
{
    ++refusedCount_;
    lastRefused_ = peer;
    tellRefusals(Clock::now());
}

void Gateway::tellRefusals(Clock::time_point now)
{
    if (refusedCount_ == 0 || (refusalToldAt_ && now - *refusalToldAt_ < kRefusalLogPeriod))
        return;
    log_.line(name_ + ": gateway refused " + std::to_string(refusedCount_) +
              (refusedCount_ == 1 ? " client" : " clients") + " (the last " + lastRefused_ + "): " +
              std::to_string(kMaxClients) + " clients connected, none silent for " +
              std::to_string(std::chrono::seconds(kSilentSlot).count()) + " s");
    refusedCount_ = 0;
    refusalToldAt_ = now;
}

// How long the listener may sleep: until refusals not yet told may be told.
int Gateway::refusalWait() const
{
    if (refusedCount_ == 0 || !refusalToldAt_)
        return -1;
    const Clock::duration left = *refusalToldAt_ + kRefusalLogPeriod - Clock::now();
    return int(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// False when the client is gone, or closed for sending nothing but garbage.
bool Gateway::readFrom(Client &client)
{
    uint8_t bytes[kReadChunk];
    const ssize_t count = read(client.fd, bytes, sizeof bytes);
    if (count < 0)
        return errno == EAGAIN || errno == EINTR;
    if (count == 0)
        return false;
    const Clock::time_point now = Clock::now();
    // A client is read only once its frames are taken: what is held is the
    // beginning of one. Only the time it was read in counts as its pause.
    if (client.framer.held() > 0 && now - std::max(client.lastHeard, client.beingReadSince) > kFrameGap)
        client.framer.giveUpHeld();
    client.lastHeard = now;
    client.framer.add(bytes, size_t(count));
    queueFrames(client);
    if (client.framer.dropped() > kGarbageLimit) {
        log_.line(name_ + ": gateway closes client " + std::to_string(client.id) + " (" + client.peer + "): " +
                  std::to_string(client.framer.dropped()) + " bytes without a valid frame");
        return false;
    }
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

// Queues the client's frames for the controller, as many as its queue has room
// for; whether room is left, and the client is to be read.
bool Gateway::queueFrames(Client &client)
{
    bool queued = false;
    bool room = true;
    {
        const std::lock_guard lock(mutex_);
        int &waiting = waiting_[client.id];
        while (room) {
            const std::optional<ProtoMessage> frame = client.framer.next();
            if (!frame)
                break;
            if (frame->dest != kNodeController || frame->source != kNodePc)
                continue;
            queue_.push_back({client.id, *frame, Clock::now()});
            queued = true;
            room = ++waiting < kClientQueue;
        }
        room = waiting < kClientQueue;
    }
    if (queued)
        jobReady_.notify_all();
    return room;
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
    waiting_.erase(id);
    access_.clientGone(id);
    session_.clientGone(id, Clock::now(), nextId_);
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

// The first request the session lets through (with none, the first of all).
std::deque<Gateway::Job>::iterator Gateway::admitted()
{
    session_.active(Clock::now());
    return std::find_if(queue_.begin(), queue_.end(),
                        [this](const Job &job) { return session_.admits(job.client, job.request.cmd); });
}

bool Gateway::nextJob(Job &job, Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    auto found = queue_.end();
    const auto due = [&] {
        found = admitted();
        return stop_ || (found != queue_.end() && found->arrival <= deadline);
    };
    jobReady_.wait_until(lock, std::min(deadline, Clock::now() + kStopCheck), due);
    if (stop_ || found == queue_.end() || found->arrival > deadline)
        return false;
    job = *found;
    queue_.erase(found);
    session_.request(job.client, job.request.cmd, Clock::now());
    return true;
}

// The controller's answer to a client's request, saying the level the client
// earned where it says the controller's; the controller's own refusal, given
// here, where the client has not earned the level the request needs.
std::optional<ProtoMessage> Gateway::answer(Link &link, const Job &job, const std::function<bool()> &openLine)
{
    {
        const std::lock_guard lock(mutex_);
        if (std::optional<ProtoMessage> refusal = access_.refusal(job.client, job.request))
            return refusal;
    }
    // Whether a password raised the controller shows only against its level just before.
    std::optional<int> levelBefore;
    if (job.request.cmd == kCmdSetPassword) {
        ProtoMessage read{};
        read.dest = job.request.dest;
        read.source = job.request.source;
        read.cmd = kCmdReadUserLevel;
        const std::optional<ProtoMessage> level = forwardRequest(link, read, openLine);
        levelBefore = levelOf(level ? &*level : nullptr, kCmdReadUserLevel);
    }
    std::optional<ProtoMessage> reply = forwardRequest(link, job.request, openLine);
    ProtoMessage *answered = reply ? &*reply : nullptr;
    const std::lock_guard lock(mutex_);
    if (job.request.cmd == kCmdSetPassword)
        access_.passwordAnswered(job.client, job.request, levelBefore, answered);
    else if (job.request.cmd == kCmdReadUserLevel)
        access_.levelAnswered(job.client, answered);
    else if (job.request.cmd == kCmdFactoryEnable)
        access_.unlockAnswered(job.client, answered);
    else if (job.request.cmd == kCmdDeletePasswords && answered && answered->cmd == kCmdDeletePasswords)
        access_.passwordsDeleted();
    return reply;
}

void Gateway::serveUntil(Link &link, Clock::time_point deadline, const std::function<bool()> &stopping,
                         const std::function<bool()> &openLine)
{
    while (!stopping()) {
        Job job;
        if (!nextJob(job, deadline)) {
            if (Clock::now() >= deadline)
                return;
            continue;
        }
        tellNews();
        const std::optional<ProtoMessage> reply = answer(link, job, openLine);
        {
            const std::lock_guard lock(mutex_);
            session_.reply(job.client, job.request.cmd, reply ? &*reply : nullptr, Clock::now());
            if (const auto waiting = waiting_.find(job.client); waiting != waiting_.end()) {
                --waiting->second;
                if (reply)
                    replies_.emplace_back(job.client, frameBytes(*reply));
            }
        }
        tellNews();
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

bool isLoopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET)
        return ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr) >> 24 == 127;
    if (address->sa_family != AF_INET6)
        return false;
    const in6_addr &ip = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&ip) || (IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127);
}
