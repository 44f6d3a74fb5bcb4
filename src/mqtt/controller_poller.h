#pragma once

#include "mqtt/broker_session.h"
#include "mqtt/fleet_config.h"
#include "mqtt/gateway.h"
#include "mqtt/readings.h"
#include "mqtt/service_log.h"

#include "device/controller.h"
#include "device/controller_text.h"
#include "device/retry_backoff.h"
#include "link/link.h"
#include "link/link_report.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One controller, polled from a thread of its own over a link of its own, so a
// controller that does not answer holds up nobody else. While the link is up it
// polls at the controller's interval and reads the controller's information on
// connect and every hour; when a poll fails the controller goes offline and the
// link is opened again with back-off (full jitter under a ceiling of 1 s doubling
// up to 30 s). Text the controller sends on its own goes to the session line by line.
class ControllerPoller : private LinkReport {
public:
    using Clock = std::chrono::steady_clock;

    // With a gateway, the pauses between polls serve its clients on the same line.
    ControllerPoller(const ControllerConfig &config, BrokerSession &session, ServiceLog &log,
                     Gateway *gateway = nullptr);
    ~ControllerPoller() override;
    ControllerPoller(const ControllerPoller &) = delete;
    ControllerPoller &operator=(const ControllerPoller &) = delete;

    void start();
    // Asks the thread to end and cancels the exchange under way; returns at once,
    // so that a service stops all its pollers together.
    void requestStop();
    // Waits for the thread to end.
    void join();
    void stop()
    {
        requestStop();
        join();
    }
    // The controller's MAC as last read; empty before.
    std::string mac();

private:
    // What the link layer tells: kept as the reason of the next offline line.
    void exchangeFailed(const ExchangeFailure &failure) override;
    void message(const std::string &title, const std::string &text) override;
    void peerClosed() override;

    void run();
    bool openLink();
    std::optional<StateSample> poll();
    std::optional<InfoSample> readInfo();
    // Polls and publishes; while a gateway client runs a service session, publishes
    // the last sample as it was instead. False when the poll failed.
    bool pollAndPublish(Clock::time_point &infoDue);
    void goOffline();
    void forwardText();
    bool pause(double seconds);
    bool stopping();

    ControllerConfig config_;
    BrokerSession &session_;
    ServiceLog &log_;
    Gateway *gateway_;
    Link *link_ = nullptr;  // the line, while run() holds it
    std::optional<StateSample> last_;
    std::string reason_;  // of the last failure, for the log
    Link controllerLink_;  // the poller's own conversation; another thread may cancel it
    Controller controller_{controllerLink_};
    RetryBackoff backoff_;
    long droppedLines_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::string mac_;
};
