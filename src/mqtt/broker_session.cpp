/*
 * Keeps one MQTT connection to the broker for a controller, or for the service's bridge, and
 * publishes availability, info, states, messages and Home Assistant discovery over it. Publishing
 * calls put messages into the client library under the session's mutex and wake the loop, whose
 * thread does the socket work. After the library calls that can open, close or fill the socket,
 * follow() compares its state with what is watched and starts the retry pause when the connection
 * has gone. Library callbacks run inside those calls and take the mutex themselves, so it must not
 * be held around them. An accepted connection sends the retained topics anew and then the states
 * that queued up meanwhile.
 */
#include "mqtt/broker_session.h"

#include "mqtt/ha_discovery.h"

#include <mosquitto.h>

#include <sys/epoll.h>

#include <cerrno>
#include <cstring>

namespace {
// At QoS 1 the broker acknowledges the message, and published() relies on that acknowledgement
// before it reports the controller online.
constexpr int kQosAvailability = 1;
constexpr int kQosInfo = 1;
// QoS 0 is sent at most once: a state lost on the way is not repeated.
constexpr int kQosState = 0;
constexpr int kQosMessage = 0;
constexpr int kQosDiscovery = 1;
// What is sent just before a disconnect goes at QoS 0: it leaves in order, ahead
// of the disconnect. QoS 1 messages published right before it were seen lost: the
// library can still hold them when the disconnect leaves, and drops them then.
constexpr int kQosFarewell = 0;
constexpr double kFirstRetry = 1;
constexpr double kLongestRetry = 30;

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
    // The errno value counts only for MOSQ_ERR_ERRNO; a zero there gives "no connection" instead
    // of strerror's text for success.
    switch (result) {
    case MOSQ_ERR_ERRNO: return error != 0 ? std::strerror(error) : "no connection";
    case MOSQ_ERR_EAI: return "the broker's host name cannot be resolved";
    case MOSQ_ERR_TLS: return "the TLS handshake failed (check ca_file, cert_file and key_file and the broker's certificate)";
    default: return mosquitto_strerror(result);
    }
}
}

// Topics hang under the controller's name: for a controller "A1" the prefix is "trm440/A1/" and
// the availability topic "trm440/A1/availability". That topic is built from prefix_, so prefix_
// must be declared before it in the class, as members are initialised in the order of declaration.
BrokerSession::BrokerSession(const BrokerConfig &broker, const std::optional<Credentials> &credentials,
                             const std::string &controller, const std::string &where, ServiceLog &log,
                             BrokerLoop &loop, Role role)
    : broker_(broker), credentials_(credentials), controller_(controller), where_(where), role_(role),
      prefix_("trm440/" + controller + "/"),
      availabilityTopic_(role == Role::Bridge ? kBridgeStateTopic : prefix_ + "availability"),
      bridgeId_(homeAssistantBridgeId(broker.clientId)), log_(log), loop_(loop), backoff_(kFirstRetry, kLongestRetry)
{
    // The bridge is online for as long as its session lasts.
    online_ = role == Role::Bridge;
}

// The loop has ended before sessions go.
BrokerSession::~BrokerSession()
{
    if (client_)
        mosquitto_destroy(client_);
}

std::string BrokerSession::brokerName() const { return broker_.host + ":" + std::to_string(broker_.port); }

// A session's lines are its controller's, each told on its own.
void BrokerSession::tell(const std::string &text) { log_.change("broker " + controller_, controller_ + ": " + text); }

// Sets up the client completely before handing it to the loop, because from loop_.add() on the
// loop's thread may connect it at any moment. On failure the client stays with the session and the
// destructor frees it.
bool BrokerSession::start(std::string &error)
{
    // Each controller gets its own client id, for example "svc-A1" from "svc": a broker drops an
    // existing client when another connects under the same id.
    const std::string clientId = broker_.clientId + "-" + controller_;
    // The clean session flag is true, so the broker keeps no subscriptions between connections and
    // connected() has to subscribe again. The last argument comes back as self in the callbacks.
    client_ = mosquitto_new(clientId.c_str(), true, this);
    if (!client_) {
        error = "the MQTT client cannot be created";
        return false;
    }
    // Other threads publish while the loop's thread does the reading and writing; told so, the
    // library queues in publish and leaves the socket to the loop.
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, onConnect);
    mosquitto_disconnect_callback_set(client_, onDisconnect);
    mosquitto_publish_callback_set(client_, onPublish);
    mosquitto_message_callback_set(client_, onMessage);
    // The broker publishes this retained "offline" (7 bytes) when the connection breaks without a
    // disconnect. An orderly disconnect discards it, which is why beginFinish() sends its own.
    int result = mosquitto_will_set(client_, availabilityTopic_.c_str(), 7, "offline", kQosAvailability, true);
    if (result == MOSQ_ERR_SUCCESS && credentials_)
        result = mosquitto_username_pw_set(client_, credentials_->user.c_str(), credentials_->password.c_str());
    // A certificate and its key go together: with only one of them the library refuses the
    // settings, and start() reports that.
    if (result == MOSQ_ERR_SUCCESS && !broker_.caFile.empty())
        result = mosquitto_tls_set(client_, broker_.caFile.c_str(), nullptr,
                                   broker_.certFile.empty() ? nullptr : broker_.certFile.c_str(),
                                   broker_.keyFile.empty() ? nullptr : broker_.keyFile.c_str(), nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
        error = std::string("the MQTT settings are refused: ") + mosquitto_strerror(result);
        return false;
    }
    loop_.add(*this);
    return true;
}

// The connection is made without blocking, so one broker that does not answer
// holds up neither the other sessions nor the end.
void BrokerSession::connectDue(Clock::time_point now)
{
    // Nothing is done while ending, while a socket is open, or before the retry pause is over, so
    // this can be called on each tick.
    if (ending_ || fd_ >= 0 || now < retryAt_)
        return;
    // The first attempt hands the library host, port and keep-alive; later ones reuse them.
    const int result = tried_ ? mosquitto_reconnect_async(client_)
                              : mosquitto_connect_async(client_, broker_.host.c_str(), int(broker_.port),
                                                        broker_.keepAlive);
    // Saved at once, since the calls that follow may overwrite errno.
    const int error = errno;
    tried_ = true;
    // A failure that left no socket goes to ended() directly: fd_ was -1 already, so follow()
    // would see no connection closing, and neither the message nor the retry pause would come
    // about.
    if (result != MOSQ_ERR_SUCCESS && mosquitto_socket(client_) < 0) {
        ended(result, error);
        return;
    }
    follow(result, error);
}

void BrokerSession::ready(uint32_t events)
{
    // An earlier event of the same epoll batch may already have closed the socket, for example a
    // flush asked for through the eventfd.
    if (fd_ < 0)
        return;
    // Epoll reports errors and hang-ups unasked. Reading lets the library run into the failure and
    // close the socket, which follow() then notices.
    if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
        const int result = mosquitto_loop_read(client_, 1);
        follow(result, errno);
    }
    // The read may have closed the socket, so it is checked again.
    if (fd_ >= 0 && (events & EPOLLOUT))
        flush();
}

// Runs on the loop's thread. Whatever the socket does not take now keeps the library wanting to
// write, so follow() has it watched for writing and ready() comes back here.
void BrokerSession::flush()
{
    writeAsked_ = false;
    if (fd_ < 0 || !mosquitto_want_write(client_))
        return;
    const int result = mosquitto_loop_write(client_, 1);
    follow(result, errno);
}

void BrokerSession::tick(Clock::time_point now)
{
    if (fd_ >= 0) {
        // Lets the library send its keep-alive ping, or close a connection whose ping went
        // unanswered.
        const int result = mosquitto_loop_misc(client_);
        follow(result, errno);
    }
    connectDue(now);
}

// Brings the epoll set into line with the library's socket after a call on it. From -1 to 7 the
// socket is added, a changed wish to write alters its entry, and from 7 to -1 it is removed and
// ended() runs; with nothing changed no system call is made.
void BrokerSession::follow(int result, int error)
{
    const int fd = mosquitto_socket(client_);
    const bool writing = fd >= 0 && mosquitto_want_write(client_);
    const bool wasOpen = fd_ >= 0;
    if (fd != fd_ || writing != watchWrite_)
        loop_.watch(*this, fd_, fd, writing);
    fd_ = fd;
    watchWrite_ = writing;
    if (wasOpen && fd < 0)
        ended(result, error);
}

// The session ended (the broker went away or refused us): it starts over after
// a pause that doubles while no connection is accepted.
void BrokerSession::ended(int result, int error)
{
    // answered_ means the broker replied at all, accepted_ that it let us in. Without an answer
    // the failure is told here; a refusal was told in connected() and lets the pause grow; an
    // accepted connection puts the pause back to its start. Both flags are cleared for the next
    // attempt.
    bool answered = false;
    {
        const std::lock_guard lock(mutex_);
        connected_ = false;
        answered = answered_;
        if (accepted_)
            backoff_.reset();
        answered_ = accepted_ = false;
    }
    if (ending_)
        return;
    if (!answered)
        tell("cannot reach the broker " + brokerName() + ": " + connectFailure(result, error) + "; trying again");
    retryAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(backoff_.next()));
}

void BrokerSession::onConnect(mosquitto *, void *self, int result)
{
    static_cast<BrokerSession *>(self)->connected(result);
}

void BrokerSession::onDisconnect(mosquitto *, void *self, int result)
{
    static_cast<BrokerSession *>(self)->disconnected(result);
}

void BrokerSession::onPublish(mosquitto *, void *self, int mid) { static_cast<BrokerSession *>(self)->published(mid); }

void BrokerSession::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    // Only what the broker kept from before: the announcements as they are sent now come back too.
    if (message->retain)
        static_cast<BrokerSession *>(self)->received(
            message->topic, std::string(static_cast<const char *>(message->payload), size_t(message->payloadlen)));
}

// Controllers have to be named here before the bridge connects: received() clears any of this
// service's retained announcements whose node is not in the set, including those of a controller
// still in use.
void BrokerSession::serve(const std::string &controller)
{
    const std::lock_guard lock(mutex_);
    servedNodes_.insert(homeAssistantNode(controller));
}

// Takes effect on announcements received afterwards; those already handled are not looked at
// again.
void BrokerSession::unserve(const std::string &controller)
{
    const std::lock_guard lock(mutex_);
    servedNodes_.erase(homeAssistantNode(controller));
}

// Wipes the controller from the broker, as an empty retained message deletes what the broker kept
// for the topic, and then has the loop disconnect the session.
void BrokerSession::forget()
{
    {
        const std::lock_guard lock(mutex_);
        // With online_ false, beginFinish() sends no "offline", which would put a retained message
        // back on the topic cleared here.
        online_ = false;
        // A connection accepted before the loop handles the retirement would otherwise send the
        // info and the queued states again.
        info_.reset();
        pending_.clear();
        publish(availabilityTopic_, {}, kQosFarewell, true);
        publish(prefix_ + "info", {}, kQosFarewell, true);
        if (broker_.discovery == Discovery::HomeAssistant)
            for (const DiscoveryMessage &message : homeAssistantRemoval(controller_))
                publish(message.topic, message.payload, kQosFarewell, true);
    }
    loop_.retire(*this);
}

// An announcement of this service's for a controller it serves no more is cleared.
void BrokerSession::received(const std::string &topic, const std::string &payload)
{
    // An empty node means the message is not an announcement of this service, and it is left
    // alone.
    const std::string node = homeAssistantNodeOf(topic, payload, bridgeId_);
    if (node.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        if (servedNodes_.count(node))
            return;
        publish(topic, {}, kQosDiscovery, true);
    }
    log_.change("discovery " + node, "the Home Assistant entities of " + node +
                                         ", a controller no longer served, are removed");
}

void BrokerSession::connected(int result)
{
    {
        const std::lock_guard lock(mutex_);
        // Set for a refusal too, so that ended() does not also report the broker as unreachable.
        answered_ = true;
    }
    if (result != 0) {
        tell("the broker " + brokerName() + " refused the connection: " + refusal(result));
        return;
    }
    tell("connected to the broker " + brokerName());
    // Held to the end, so that publishState() on another thread cannot slip a newer state in ahead
    // of the queued ones.
    const std::lock_guard lock(mutex_);
    // Must be set before the sends below, because publish() turns everything away while it is
    // false.
    connected_ = true;
    accepted_ = true;
    if (role_ == Role::Bridge && broker_.discovery == Discovery::HomeAssistant)
        mosquitto_subscribe(client_, nullptr, kHomeAssistantConfigs, kQosDiscovery);
    sendDiscovery();
    sendAvailability();
    if (info_)
        publish(prefix_ + "info", *info_, kQosInfo, true);
    // A state leaves the queue only once the library has taken it; the first failure stops the
    // loop, and the rest keep their order for the next connection.
    while (!pending_.empty() && publish(prefix_ + "state", pending_.front(), kQosState, false))
        pending_.pop_front();
}

void BrokerSession::disconnected(int result)
{
    bool wasConnected = false;
    {
        const std::lock_guard lock(mutex_);
        // False after a refusal, as connected_ was never set. A result of 0 means the disconnect
        // was asked for.
        wasConnected = connected_;
        connected_ = false;
    }
    // After a refusal the refusal has been told.
    if (wasConnected && result != 0 && !ending_)
        tell("lost the broker " + brokerName() + "; reconnecting");
}

// The controller is told online once the broker has its availability.
void BrokerSession::published(int mid)
{
    bool online = false;
    {
        const std::lock_guard lock(mutex_);
        // Acknowledgements of other messages end here. sendAvailability() stores the id under the
        // same mutex, so an acknowledgement that arrives very quickly waits until the id is in
        // place.
        if (mid != onlineMid_)
            return;
        onlineMid_ = -1;
        // The state may have gone offline since that message was sent, and then nothing is told.
        online = online_;
    }
    if (online)
        log_.change(controller_, controller_ + ": online" + (where_.empty() ? "" : " (" + where_ + ")"));
}

void BrokerSession::wakeLoop() { loop_.wake(*this); }

// Called with mutex_ held.
bool BrokerSession::publish(const std::string &topic, const std::string &payload, int qos, bool retain, int *mid)
{
    // Without a connection the caller decides what becomes of the message: retained topics are
    // sent again by connected(), states go into the queue, and message lines are dropped.
    if (!connected_)
        return false;
    const int result =
        mosquitto_publish(client_, mid, topic.c_str(), int(payload.size()), payload.data(), qos, retain);
    if (result == MOSQ_ERR_SUCCESS) {
        // Takes the loop's mutex while this session's is held; code holding the loop's mutex must
        // therefore not take this one.
        wakeLoop();
        return true;
    }
    // A lost connection is told when the loop sees it end.
    if (result != MOSQ_ERR_NO_CONN)
        tell("cannot publish " + topic + " to the broker " + brokerName() + ": " + mosquitto_strerror(result));
    return false;
}

void BrokerSession::sendAvailability()
{
    int mid = -1;
    // The id is remembered only for "online"; sending "offline" sets it to -1, so a late
    // acknowledgement of an earlier "online" is ignored.
    if (publish(availabilityTopic_, online_ ? "online" : "offline", kQosAvailability, true, &mid))
        onlineMid_ = online_ ? mid : -1;
}

void BrokerSession::sendDiscovery()
{
    // The bridge announces no entities of its own.
    if (broker_.discovery != Discovery::HomeAssistant || role_ == Role::Bridge)
        return;
    for (const DiscoveryMessage &message : homeAssistantDiscovery(controller_, prefix_, bridgeId_, softwareVersion_))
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
    // Sent directly only when nothing is queued; otherwise the new state would overtake older
    // ones.
    if (pending_.empty() && publish(prefix_ + "state", json, kQosState, false))
        return;
    if (broker_.queue == 0)
        return;
    // The oldest state makes room: with a queue of 3 holding s1, s2, s3, the arrival of s4 leaves
    // s2, s3, s4. A queue of 0 keeps nothing.
    if (int(pending_.size()) >= broker_.queue)
        pending_.pop_front();
    pending_.push_back(json);
}

void BrokerSession::publishInfo(const std::string &json, const std::string &softwareVersion)
{
    const std::lock_guard lock(mutex_);
    // Kept even when the publish fails, so that connected() can send the latest info.
    info_ = json;
    publish(prefix_ + "info", json, kQosInfo, true);
    // The discovery messages contain the software version, so they are sent again only when it
    // changes.
    if (softwareVersion != softwareVersion_) {
        softwareVersion_ = softwareVersion;
        sendDiscovery();
    }
}

void BrokerSession::setAvailable(bool online)
{
    const std::lock_guard lock(mutex_);
    if (online_ == online)
        return;
    online_ = online;
    sendAvailability();
}

void BrokerSession::beginFinish()
{
    // A session can be retired and then reached again when the whole loop finishes; its goodbye is
    // sent once.
    if (ending_)
        return;
    ending_ = true;
    {
        // Released before the disconnect and the flush, whose callbacks take the mutex themselves.
        const std::lock_guard lock(mutex_);
        if (online_) {
            online_ = false;
            publish(availabilityTopic_, "offline", kQosFarewell, true);
        }
    }
    if (fd_ < 0)
        return;
    // The disconnect is queued behind the messages already waiting. flush() sends what the socket
    // takes now, and the loop sends the rest as the socket becomes writable, within the time the
    // loop allows when it is ending.
    mosquitto_disconnect(client_);
    flush();
}
