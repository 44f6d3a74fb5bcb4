#pragma once

#include "device/retry_backoff.h"
#include "mqtt/broker_loop.h"
#include "mqtt/credentials.h"
#include "mqtt/fleet_config.h"
#include "mqtt/service_log.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

struct mosquitto;

// One controller's session with the broker. Its last will sets the controller's
// availability to "offline", so the broker marks every controller offline when
// the service dies: MQTT allows one will per session, hence a session per controller.
//
// The service has a session of its own too, the bridge: its topic
// trm440/bridge/state is "online" while the service runs, its will "offline". With
// Home Assistant discovery the bridge reads the retained configs this service
// announced before (they name it as their via_device) and clears those of
// controllers it no longer serves. Nothing that arrives ever reaches a controller.
//
// The session has no thread: the service's BrokerLoop drives it. Publishing is
// for any thread; it queues the message and wakes the loop, which sends it.
//
// While the broker is away the session reconnects with back-off (full jitter under
// a ceiling of 1 s doubling up to 30 s, so that sessions do not all come back in
// the same instant after a broker restart) and keeps, bounded: the latest availability and the latest info (sent
// on reconnect, retained), and the newest `queue` state samples (sent on
// reconnect, oldest first; older ones are dropped).
class BrokerSession {
public:
    using Clock = BrokerLoop::Clock;

    enum class Role { Controller, Bridge };

    // where tells the log where the controller is ("192.168.1.20:4000"). The bridge
    // is named kBridgeName.
    BrokerSession(const BrokerConfig &broker, const std::optional<Credentials> &credentials,
                  const std::string &controller, const std::string &where, ServiceLog &log, BrokerLoop &loop,
                  Role role = Role::Controller);
    ~BrokerSession();
    BrokerSession(const BrokerSession &) = delete;
    BrokerSession &operator=(const BrokerSession &) = delete;

    // Sets up TLS, the will and the credentials and hands the session to the loop;
    // false (error set) when the client library refuses the settings.
    bool start(std::string &error);
    void publishState(const std::string &json);
    // softwareVersion: for the discovery messages, announced again when it changes.
    void publishInfo(const std::string &json, const std::string &softwareVersion);
    void setAvailable(bool online);
    // A line of text the controller sent on its own (QoS 0, not retained, not kept
    // while the broker is away).
    void publishMessage(const std::string &line);

    // The bridge's list of the controllers served, whose announcements stay.
    void serve(const std::string &controller);
    void unserve(const std::string &controller);
    // The controller is no longer served: its retained topics (availability, info,
    // announcements) are cleared and the session ends for good.
    void forget();

    // For the loop, on its thread.
    void connectDue(Clock::time_point now);
    void ready(uint32_t events);
    void flush();
    void tick(Clock::time_point now);
    // Tells the controller offline and disconnects.
    void beginFinish();
    // No socket to the broker (any more).
    bool gone() const { return fd_ < 0; }
    // False when the session already waits for the loop to write.
    bool markWriting() { return !writeAsked_.exchange(true); }

private:
    static void onConnect(mosquitto *client, void *self, int result);
    static void onDisconnect(mosquitto *client, void *self, int result);
    static void onPublish(mosquitto *client, void *self, int mid);
    static void onMessage(mosquitto *client, void *self, const struct mosquitto_message *message);
    void received(const std::string &topic, const std::string &payload);
    void connected(int result);
    void disconnected(int result);
    void published(int mid);
    // After each call into the library: keeps the loop watching the right socket,
    // and ends the connection when the library closed it.
    void follow(int result, int error);
    void ended(int result, int error);
    bool publish(const std::string &topic, const std::string &payload, int qos, bool retain, int *mid = nullptr);
    void sendAvailability();
    void sendDiscovery();
    void wakeLoop();
    std::string brokerName() const;
    void tell(const std::string &text);

    BrokerConfig broker_;
    std::optional<Credentials> credentials_;
    std::string controller_;
    std::string where_;
    Role role_;
    std::string prefix_;  // "trm440/<name>/"
    std::string availabilityTopic_;
    std::string bridgeId_;
    ServiceLog &log_;
    BrokerLoop &loop_;
    mosquitto *client_ = nullptr;

    // The loop thread's.
    RetryBackoff backoff_;
    Clock::time_point retryAt_{};
    bool tried_ = false;     // a connection was asked for before
    int fd_ = -1;            // the socket the loop watches
    bool watchWrite_ = false;
    bool ending_ = false;
    std::atomic<bool> writeAsked_{false};

    std::mutex mutex_;
    bool connected_ = false;
    bool answered_ = false;  // the broker answered the connection since the last pause
    bool accepted_ = false;  // and accepted it
    bool online_ = false;
    int onlineMid_ = -1;     // the publish of "online" not yet acknowledged
    std::optional<std::string> info_;
    std::string softwareVersion_;
    std::set<std::string> servedNodes_;  // the bridge's
    std::deque<std::string> pending_;
};
