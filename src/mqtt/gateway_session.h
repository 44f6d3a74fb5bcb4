#pragma once

#include "link/proto.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A gateway client's service session, during which the poller leaves the
// controller to it: a firmware update (from the switch to the boot loader until
// the controller answers that it runs its application again), a factory unlock
// (until the factory write it unlocked is answered) or a log download (until the
// client asks for anything else). The session also ends when its client is gone,
// and when it stays silent for the time-out. A firmware update outlives its
// client's connection, since the program reconnects while the controller
// restarts: a client that connected after its owner left and then switches the
// boot loader takes the session over.
//
// A firmware update and a factory unlock belong to their owner: while one
// runs, only the owner's requests go to the controller (and, while the owner
// of an update is gone, a newcomer's probes of the line and its switch).
class ServiceSession {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { None, FirmwareUpdate, FactoryUnlock, LogDownload };

    explicit ServiceSession(double timeoutSeconds) : timeout_(timeoutSeconds) {}

    // A client's request, before it goes to the controller.
    void request(uint64_t client, uint16_t cmd, Clock::time_point now);
    // Its reply (null when none came); an exchange under way is no silence.
    void reply(uint64_t client, uint16_t cmd, const ProtoMessage *reply, Clock::time_point now);
    // nextClient: the number the next client to connect gets.
    void clientGone(uint64_t client, Clock::time_point now, uint64_t nextClient);
    // Whether the client's request may go to the controller now.
    bool admits(uint64_t client, uint16_t cmd) const;
    // Whether a session holds now; one silent for the time-out ends here.
    bool active(Clock::time_point now);
    Kind kind() const { return kind_; }
    uint64_t owner() const { return owner_; }
    // What changed since the last call, for the service's log, one line each.
    std::vector<std::string> takeNews();

private:
    void begin(Kind kind, uint64_t client, Clock::time_point now);
    void end(const std::string &why);

    double timeout_;
    Kind kind_ = Kind::None;
    uint64_t owner_ = 0;
    bool ownerGone_ = false;
    uint64_t firstNewcomer_ = 0;  // clients numbered from here on connected after the owner left
    Clock::time_point last_{};
    std::vector<std::string> news_;
};

// "a firmware update", "a factory unlock", "a log download".
std::string serviceName(ServiceSession::Kind kind);
