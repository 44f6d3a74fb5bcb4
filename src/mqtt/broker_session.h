#pragma once

#include "device/retry_backoff.h"
#include "mqtt/credentials.h"
#include "mqtt/fleet_config.h"
#include "mqtt/service_log.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct mosquitto;

// One controller's session with the broker. Its last will sets the controller's
// availability to "offline", so the broker marks every controller offline when
// the service dies: MQTT allows one will per session, hence a session per controller.
//
// Nothing is subscribed: what arrives over MQTT never reaches a controller.
//
// While the broker is away the session reconnects with back-off (full jitter under
// a ceiling of 1 s doubling up to 30 s, so that sessions do not all come back in
// the same instant after a broker restart) and keeps, bounded: the latest availability and the latest info (sent
// on reconnect, retained), and the newest `queue` state samples (sent on
// reconnect, oldest first; older ones are dropped).
class BrokerSession {
public:
    BrokerSession(const BrokerConfig &broker, const std::optional<Credentials> &credentials,
                  const std::string &controller, ServiceLog &log);
    ~BrokerSession();
    BrokerSession(const BrokerSession &) = delete;
    BrokerSession &operator=(const BrokerSession &) = delete;

    // Sets up TLS, the will and the credentials and starts the session's thread;
    // false (error set) when the client library refuses the settings.
    bool start(std::string &error);
    void publishState(const std::string &json);
    void publishInfo(const std::string &json);
    void setAvailable(bool online);
    // A line of text the controller sent on its own (QoS 0, not retained, not kept
    // while the broker is away).
    void publishMessage(const std::string &line);
    // Tells the controller offline and disconnects, without waiting: a service
    // ends all its sessions together.
    void beginFinish();
    // beginFinish, then waits for the thread to end.
    void finish();

private:
    static void onConnect(mosquitto *client, void *self, int result);
    static void onDisconnect(mosquitto *client, void *self, int result);
    void connected(int result);
    void disconnected(int result);
    void run();
    // Waits up to seconds; false when the session is finishing.
    bool pause(double seconds);
    bool publish(const std::string &topic, const std::string &payload, int qos, bool retain);
    void sendAvailability();
    void sendDiscovery();
    std::string brokerName() const;

    BrokerConfig broker_;
    std::optional<Credentials> credentials_;
    std::string controller_;
    std::string prefix_;  // "trm440/<name>/"
    ServiceLog &log_;
    mosquitto *client_ = nullptr;
    std::thread thread_;
    RetryBackoff backoff_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool finishing_ = false;
    bool connected_ = false;
    bool answered_ = false;  // the broker answered the connection since the last pause
    bool accepted_ = false;  // and accepted it
    bool online_ = false;
    std::optional<std::string> info_;
    std::deque<std::string> pending_;
};
