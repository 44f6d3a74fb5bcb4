/*
 * Runs one MQTT client on a thread of its own: run() connects, drives mosquitto_loop and pauses
 * between attempts, while other threads hand in samples, info and availability. The library's
 * callbacks arrive during mosquitto_loop and set the connection flags, which run() reads once the
 * loop has ended to choose what to log and how long to wait. mutex_ guards those flags, the kept
 * info and the pending samples, and stays held across each mosquitto_publish so that samples keep
 * their order.
 */
#include "mqtt/broker_session.h"

#include "mqtt/ha_discovery.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
constexpr int kQosAvailability = 1;
constexpr int kQosInfo = 1;
constexpr int kQosState = 0;
constexpr int kQosMessage = 0;
constexpr int kQosDiscovery = 1;
constexpr double kFirstRetry = 1;
constexpr double kLongestRetry = 30;
constexpr int kLoopTimeoutMs = 1000;

// Why the broker refused the connection (CONNACK codes of MQTT 3.1.1), in plain words.
std::string refusal(int code)
{
    switch (code) {
    case 1: return "it does not accept this protocol version";
    case 2: return "it rejected the client id";
    case 3: return "the broker service is unavailable";
    case 4: return "the user name or password is wrong";
    case 5: return "not authorised: check the user name and password in the credentials file";
    default: return "refusal code " + std::to_string(code);
    }
}

// Why a connection could not be made, in plain words.
std::string connectFailure(int result, int error)
{
    switch (result) {
    case MOSQ_ERR_ERRNO: return error != 0 ? std::strerror(error) : "no connection";
    case MOSQ_ERR_EAI: return "the broker's host name cannot be resolved";
    case MOSQ_ERR_TLS: return "the TLS handshake failed (check ca_file, cert_file and key_file and the broker's certificate)";
    default: return mosquitto_strerror(result);
    }
}
}

BrokerSession::BrokerSession(const BrokerConfig &broker, const std::optional<Credentials> &credentials,
                             const std::string &controller, ServiceLog &log)
    : broker_(broker), credentials_(credentials), controller_(controller), prefix_("trm440/" + controller + "/"),
      log_(log), backoff_(kFirstRetry, kLongestRetry)
{
}

BrokerSession::~BrokerSession()
{
    finish();
    // finish() has joined the thread by now, so run() no longer uses the client being destroyed.
    if (client_)
        mosquitto_destroy(client_);
}

std::string BrokerSession::brokerName() const { return broker_.host + ":" + std::to_string(broker_.port); }

bool BrokerSession::start(std::string &error)
{
    // A broker drops the older of two connections with the same client id, so the controller's
    // name keeps the sessions of one service apart.
    const std::string clientId = broker_.clientId + "-" + controller_;
    client_ = mosquitto_new(clientId.c_str(), true, this);
    if (!client_) {
        error = "the MQTT client cannot be created";
        return false;
    }
    // Publishes come from the callers' threads while run() is inside mosquitto_loop, so the
    // library has to be told that several threads use the client.
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, onConnect);
    mosquitto_disconnect_callback_set(client_, onDisconnect);
    const std::string availability = prefix_ + "availability";
    // The will travels in the connect request, so it must be set before run() connects. 7 is the
    // length of "offline".
    int result = mosquitto_will_set(client_, availability.c_str(), 7, "offline", kQosAvailability, true);
    // Each further step runs only while result is still success, so the error below tells of the
    // first setting refused.
    if (result == MOSQ_ERR_SUCCESS && credentials_)
        result = mosquitto_username_pw_set(client_, credentials_->user.c_str(), credentials_->password.c_str());
    if (result == MOSQ_ERR_SUCCESS && !broker_.caFile.empty())
        result = mosquitto_tls_set(client_, broker_.caFile.c_str(), nullptr,
                                   broker_.certFile.empty() ? nullptr : broker_.certFile.c_str(),
                                   broker_.keyFile.empty() ? nullptr : broker_.keyFile.c_str(), nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
        error = std::string("the MQTT settings are refused: ") + mosquitto_strerror(result);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

// Connects and runs the session until it ends (the broker went away or refused
// us, or finish() disconnected), then starts over after a pause that doubles
// while no connection is accepted. The connection is made without blocking, so
// finish() ends the session at once even while a broker does not answer.
void BrokerSession::run()
{
    while (true) {
        int result = mosquitto_connect_async(client_, broker_.host.c_str(), int(broker_.port), broker_.keepAlive);
        while (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_loop(client_, kLoopTimeoutMs, 1);
        // Saved at once, because the locking and logging below may change errno before
        // connectFailure() uses it.
        const int error = errno;
        bool answered = false;
        {
            const std::lock_guard lock(mutex_);
            // Checked before the log line, so a disconnect asked for by beginFinish() is not
            // reported as an unreachable broker.
            if (finishing_)
                return;
            answered = answered_;
            // Only an accepted connection resets the back-off: while a broker keeps refusing, the
            // ceiling goes on from 1 s to 2 s, 4 s and so up to 30 s.
            if (accepted_)
                backoff_.reset();
            answered_ = accepted_ = false;
        }
        // connected() has already logged a refusal and disconnected() a lost connection, which
        // leaves the attempts that got no answer.
        if (!answered)
            log_.change("broker", "cannot reach the broker " + brokerName() + ": " + connectFailure(result, error) +
                                      "; trying again");
        if (!pause(backoff_.next()))
            return;
    }
}

bool BrokerSession::pause(double seconds)
{
    std::unique_lock lock(mutex_);
    // The predicate is also tested before the wait, so a beginFinish() that came just before this
    // call is not missed.
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return finishing_; });
    return !finishing_;
}

void BrokerSession::onConnect(mosquitto *, void *self, int result)
{
    static_cast<BrokerSession *>(self)->connected(result);
}

void BrokerSession::onDisconnect(mosquitto *, void *self, int result)
{
    static_cast<BrokerSession *>(self)->disconnected(result);
}

void BrokerSession::connected(int result)
{
    {
        const std::lock_guard lock(mutex_);
        // Set for a refusal too, so that run() does not log the broker as unreachable on top of
        // it.
        answered_ = true;
    }
    if (result != 0) {
        log_.change("broker", "the broker " + brokerName() + " refused the connection: " + refusal(result));
        return;
    }
    log_.change("broker", "connected to the broker " + brokerName());
    const std::lock_guard lock(mutex_);
    // connected_ comes first because publish() sends nothing without it. The lock is held until
    // the backlog is out, so a new sample from publishState() cannot slip in ahead of older ones.
    connected_ = true;
    accepted_ = true;
    sendDiscovery();
    sendAvailability();
    if (info_)
        publish(prefix_ + "info", *info_, kQosInfo, true);
    // A sample leaves the queue only once the library has taken it; the first failure stops the
    // loop and keeps the rest, in order, for the next connection.
    while (!pending_.empty() && publish(prefix_ + "state", pending_.front(), kQosState, false))
        pending_.pop_front();
}

void BrokerSession::disconnected(int result)
{
    bool wasConnected = false;
    {
        const std::lock_guard lock(mutex_);
        wasConnected = connected_;
        connected_ = false;
        if (finishing_)
            return;
    }
    // After a refusal the refusal has been told.
    if (wasConnected && result != 0)
        log_.change("broker", "lost the broker " + brokerName() + "; reconnecting");
}

// Called with mutex_ held.
bool BrokerSession::publish(const std::string &topic, const std::string &payload, int qos, bool retain)
{
    if (!connected_)
        return false;
    // Success means that the library took the message, not that the broker has it.
    return mosquitto_publish(client_, nullptr, topic.c_str(), int(payload.size()), payload.data(), qos, retain) ==
           MOSQ_ERR_SUCCESS;
}

void BrokerSession::sendAvailability()
{
    publish(prefix_ + "availability", online_ ? "online" : "offline", kQosAvailability, true);
}

void BrokerSession::sendDiscovery()
{
    if (broker_.discovery != Discovery::HomeAssistant)
        return;
    for (const DiscoveryMessage &message : homeAssistantDiscovery(controller_, prefix_))
        publish(message.topic, message.payload, kQosDiscovery, true);
}

void BrokerSession::publishMessage(const std::string &line)
{
    const std::lock_guard lock(mutex_);
    publish(prefix_ + "messages", line, kQosMessage, false);
}

void BrokerSession::publishState(const std::string &json)
{
    const std::lock_guard lock(mutex_);
    // Sent directly only when nothing is waiting; otherwise the sample joins the end of the queue,
    // behind the older ones.
    if (pending_.empty() && publish(prefix_ + "state", json, kQosState, false))
        return;
    // With a queue of 0 the size test below would hold for an empty deque, and pop_front() on that
    // is undefined.
    if (broker_.queue == 0)
        return;
    // With a queue of 3 holding samples 1, 2 and 3, sample 4 pushes out 1 and leaves 2, 3, 4.
    if (int(pending_.size()) >= broker_.queue)
        pending_.pop_front();
    pending_.push_back(json);
}

void BrokerSession::publishInfo(const std::string &json)
{
    const std::lock_guard lock(mutex_);
    // Kept even when the publish succeeds, since connected() sends it again on each accepted
    // connection.
    info_ = json;
    publish(prefix_ + "info", json, kQosInfo, true);
}

void BrokerSession::setAvailable(bool online)
{
    const std::lock_guard lock(mutex_);
    // The poller reports online after each good poll; only a change is published.
    if (online_ == online)
        return;
    online_ = online;
    sendAvailability();
}

void BrokerSession::beginFinish()
{
    {
        const std::lock_guard lock(mutex_);
        if (finishing_ || !client_)
            return;
        // A broker discards the will on a regular disconnect, so "offline" has to be published
        // here, before the disconnect is sent.
        if (online_) {
            online_ = false;
            sendAvailability();
        }
        finishing_ = true;
    }
    wake_.notify_all();
    // Called with mutex_ released, because disconnected() locks it as well.
    mosquitto_disconnect(client_);
}

void BrokerSession::finish()
{
    beginFinish();
    // Not joinable when start() failed or an earlier finish() already joined, so the destructor
    // can call this again.
    if (thread_.joinable())
        thread_.join();
}
