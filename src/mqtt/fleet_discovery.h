#pragma once

#include "mqtt/broker_loop.h"
#include "mqtt/broker_session.h"
#include "mqtt/controller_poller.h"
#include "mqtt/credentials.h"
#include "mqtt/fleet_config.h"
#include "mqtt/service_log.h"

#include "link/link.h"
#include "link/link_report.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The local addresses among local that one of networks names: the address itself
// or a network ("10.44.0.0/24") holding it. Only these are searched from.
std::vector<std::string> searchableAddresses(const std::vector<std::string> &local,
                                             const std::vector<std::string> &networks);
// The name a controller that joined by itself is served under: "trm-" and its MAC
// without colons, or "trm-" and its address while its MAC is unset.
std::string discoveredName(const std::string &mac, const std::string &address);

// Controllers that join by themselves: every interval the UDP search runs from
// the local addresses the configuration names. A controller that answers and is
// not configured (neither its address nor its MAC) is read once (MAC, version)
// and then served like a configured one, with [defaults]. One that has not
// answered for forgetAfter hours is forgotten: its poller stops and its retained
// topics are cleared.
class FleetDiscovery : private LinkReport {
public:
    using Clock = std::chrono::steady_clock;
    // Whether a configured controller has this MAC.
    using ConfiguredMac = std::function<bool(const std::string &mac)>;

    FleetDiscovery(const FleetConfig &config, const std::optional<Credentials> &credentials, ServiceLog &log,
                   BrokerLoop &loop, BrokerSession &bridge, ConfiguredMac configuredMac);
    ~FleetDiscovery() override;
    FleetDiscovery(const FleetDiscovery &) = delete;
    FleetDiscovery &operator=(const FleetDiscovery &) = delete;

    void start();
    // Ends the searches and the pollers of the controllers it serves; their
    // sessions end with the loop, which must end before this goes.
    void stop();

private:
    struct Member {
        std::string address;
        std::unique_ptr<BrokerSession> session;
        std::unique_ptr<ControllerPoller> poller;
        Clock::time_point lastAnswer;
    };

    void exchangeFailed(const ExchangeFailure &failure) override;
    void message(const std::string &title, const std::string &text) override;
    void peerClosed() override;

    void run();
    bool pause(double seconds);
    void search();
    void answered(const std::string &address, Clock::time_point now);
    void adopt(const std::string &address, Clock::time_point now);
    void forgetSilent(Clock::time_point now);

    FleetConfig config_;
    std::optional<Credentials> credentials_;
    ServiceLog &log_;
    BrokerLoop &loop_;
    BrokerSession &bridge_;
    ConfiguredMac configuredMac_;
    std::set<std::string> configuredAddresses_;  // and those found to be a configured one by their MAC
    std::set<std::string> configuredNames_;

    // The search thread's.
    Link link_;
    std::map<std::string, Member> members_;  // by name
    std::vector<std::unique_ptr<BrokerSession>> forgotten_;  // the loop holds them until it ends

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};
