#pragma once

#include "mqtt/gateway_access.h"
#include "mqtt/gateway_frames.h"
#include "mqtt/gateway_session.h"
#include "mqtt/service_log.h"

#include "link/proto.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class Link;
struct sockaddr;

// A controller's gateway port: a TCP listener that speaks the controller's own
// frame protocol to any number of clients, so that the program and trmctl reach
// a controller whose line the service holds. Its thread takes the clients'
// frames; the thread that owns the line (the controller's poller) sends them to
// the controller one at a time, together with its own polls, and each reply
// goes back to the client that asked, untouched but where it tells an access
// level (ClientAccess).
//
// Order: first come, first served. A request waits for the requests that came
// before it, from any client, and for a poll that came due before it arrived.
// Each client has at most kClientQueue requests waiting; while it has, its
// socket is not read, so a client that floods waits for its own replies and
// holds up the others by at most that many exchanges. Only frames addressed to
// the controller from the PC reach the queue; the controller would not answer
// any other, so they are dropped here rather than hold the line.
//
// A client that closes (or shuts down its sending side) is gone at once, even
// with bytes of its unread: its requests not yet sent are dropped, the reply
// to one under way is thrown away, its slot is free and its session ends.
// When all kMaxClients slots are taken, a newcomer takes the slot of the
// client silent longest, if that one has sent nothing for kSilentSlot.
//
// Who may do what: each client's access level is its own (ClientAccess), and a
// firmware update or factory unlock belongs to the client that began it
// (ServiceSession): the others' requests wait meanwhile.
class Gateway {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kClientQueue = 4;
    static constexpr size_t kGarbageLimit = 4096;   // bytes without a good frame: the client is closed
    static constexpr int kMaxClients = 16;
    static constexpr size_t kOutboxLimit = 65536;   // replies a client does not read: it is closed
    static constexpr auto kSilentSlot = std::chrono::seconds(10);
    static constexpr auto kRefusalLogPeriod = std::chrono::minutes(1);

    // name: the controller's, for the log.
    Gateway(std::string name, std::string address, unsigned port, double serviceTimeout, ServiceLog &log);
    ~Gateway();
    Gateway(const Gateway &) = delete;
    Gateway &operator=(const Gateway &) = delete;

    // Listens and starts taking clients; false with error set when the port cannot be had.
    bool start(std::string &error);
    void stop();
    // The port listened on (the configured one, or the one given for port 0).
    unsigned port() const { return boundPort_; }

    // ---- the side of the thread that owns the line
    // Serves the clients' requests on link in the order they came until deadline,
    // or until stopping() says so. openLine opens the line again when it is down.
    void serveUntil(Link &link, Clock::time_point deadline, const std::function<bool()> &stopping,
                    const std::function<bool()> &openLine);
    // Whether a client runs a service session, during which the poller stays away.
    bool inService();
    // Makes serveUntil look at stopping() again at once.
    void wake();

private:
    struct Job {
        uint64_t client;
        ProtoMessage request;
        Clock::time_point arrival;
    };
    struct Client;

    void run();
    void acceptClients();
    bool freeSlot(const std::string &newcomer);
    void refused(const std::string &peer);
    void tellRefusals(Clock::time_point now);
    int refusalWait() const;
    bool readFrom(Client &client);
    bool writeTo(Client &client);
    bool queueFrames(Client &client);
    void takeReplies();
    void dropClient(uint64_t id);
    void tellNews();
    std::deque<Job>::iterator admitted();
    bool nextJob(Job &job, Clock::time_point deadline);
    std::optional<ProtoMessage> answer(Link &link, const Job &job, const std::function<bool()> &openLine);

    std::string name_;
    std::string address_;
    unsigned port_;
    unsigned boundPort_ = 0;
    ServiceLog &log_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // eventfd: replies ready, or stop
    std::thread thread_;
    std::map<uint64_t, std::unique_ptr<Client>> clients_;  // the listener thread's alone
    uint64_t nextId_ = 1;
    int refusedCount_ = 0;  // newcomers refused since the last line told
    std::string lastRefused_;
    std::optional<Clock::time_point> refusalToldAt_;

    std::mutex mutex_;  // guards what follows
    std::condition_variable jobReady_;
    std::deque<Job> queue_;
    std::map<uint64_t, int> waiting_;  // per client: requests queued or under way
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> replies_;
    ServiceSession session_;
    ClientAccess access_;
    bool stop_ = false;
};

// Whether address is a loopback one (127.0.0.0/8, ::1, or 127.x mapped into IPv6).
bool isLoopback(const sockaddr *address);

// Sends request to the controller once on link and receives its reply: the reply
// when the controller answered it (an error reply included), else nothing.
// A line that went down is opened again once with openLine.
std::optional<ProtoMessage> forwardRequest(Link &link, const ProtoMessage &request,
                                           const std::function<bool()> &openLine);
