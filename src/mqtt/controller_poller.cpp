#include "mqtt/controller_poller.h"

#include "device/connection.h"
#include "link/link.h"
#include "platform/profile.h"

#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
using Clock = ControllerPoller::Clock;
constexpr double kFirstRetry = 1;
constexpr double kLongestRetry = 30;
constexpr auto kInfoPeriod = std::chrono::hours(1);
constexpr int kVersionTextSize = 180;
constexpr int kErrorRoom = 40;

// "<identity> SV.. HV.. BV..\n(c) <notice>" split in its two lines.
void splitVersion(const std::string &text, InfoSample &info)
{
    const size_t lineEnd = text.find('\n');
    info.version = text.substr(0, lineEnd);
    if (lineEnd != std::string::npos)
        info.notice = text.substr(lineEnd + 1);
}
}

ControllerPoller::ControllerPoller(const ControllerConfig &config, BrokerSession &session, ServiceLog &log,
                                   Gateway *gateway)
    : config_(config), session_(session), log_(log), gateway_(gateway), backoff_(kFirstRetry, kLongestRetry)
{
}

ControllerPoller::~ControllerPoller() { stop(); }

void ControllerPoller::start()
{
    // A thread of our own rather than a QThread: its join is a plain join, so its
    // end comes before the poller goes in an order every race detector sees.
    thread_ = std::thread([this] {
        // Qt adopts the thread; the event dispatcher made here is what the serial
        // port's notifiers need.
        const QEventLoop dispatcher;
        run();
    });
}

void ControllerPoller::requestStop()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    controllerLink_.cancel();
    if (gateway_)
        gateway_->wake();
}

void ControllerPoller::join()
{
    if (thread_.joinable())
        thread_.join();
}

std::string ControllerPoller::mac()
{
    const std::lock_guard lock(mutex_);
    return mac_;
}

bool ControllerPoller::stopping()
{
    const std::lock_guard lock(mutex_);
    return stop_;
}

bool ControllerPoller::pause(double seconds)
{
    if (gateway_ && link_) {
        const Clock::time_point deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
        gateway_->serveUntil(*link_, deadline, [this] { return stopping(); }, [this] { return openLink(); });
        return !stopping();
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(std::max(seconds, 0.0)), [this] { return stop_; });
    return !stop_;
}

void ControllerPoller::exchangeFailed(const ExchangeFailure &failure)
{
    // The close, told just before, is why the exchange failed.
    if (controllerLink_.closedByPeer())
        return;
    char text[80];
    std::snprintf(text, sizeof text, "command 0x%04X %s (code %d)", unsigned(failure.cmd),
                  failure.refused ? "refused" : "not answered", failure.result);
    reason_ = text;
}

void ControllerPoller::message(const std::string &, const std::string &text)
{
    reason_ = text;
    std::replace(reason_.begin(), reason_.end(), '\n', ' ');
}

void ControllerPoller::peerClosed() { reason_ = "closed by the controller"; }

void ControllerPoller::run()
{
    const UseProfile profile(config_.profile);
    Link &link = controllerLink_;
    link.setReport(this);
    link_ = &link;
    while (!stopping()) {
        // A gateway client may have had the line opened already.
        if (!link.open() && !openLink()) {
            goOffline();
            if (!pause(backoff_.next()))
                break;
            continue;
        }
        backoff_.reset();
        Clock::time_point infoDue = Clock::now();
        Clock::time_point due = Clock::now();
        while (!stopping()) {
            const bool polled = pollAndPublish(infoDue);
            forwardText();
            if (!polled)
                break;
            due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(config_.interval));
            // A poll that overran its interval does not make the next ones hurry.
            due = std::max(due, Clock::now());
            if (!pause(std::chrono::duration<double>(due - Clock::now()).count()))
                break;
        }
        forwardText();
        Connection(link).close();
        goOffline();
        // A controller that opens but does not answer the poll (a boot loader) is
        // not opened again at once: gateway clients get the line meanwhile.
        if (!pause(backoff_.next()))
            break;
    }
    Connection(link).close();
    link_ = nullptr;
}

bool ControllerPoller::pollAndPublish(Clock::time_point &infoDue)
{
    if (gateway_ && gateway_->inService()) {
        // The controller is the client's until it is done: the last sample as it
        // was, and availability as it is.
        if (last_) {
            StateSample held = *last_;
            held.inService = true;
            session_.publishState(stateJson(held));
        }
        return true;
    }
    if (Clock::now() >= infoDue) {
        if (const std::optional<InfoSample> info = readInfo())
            session_.publishInfo(infoJson(*info), softwareVersion(*info));
        infoDue = Clock::now() + kInfoPeriod;
    }
    std::optional<StateSample> sample = poll();
    if (!sample)
        return false;
    if (gateway_)
        sample->inService = false;
    last_ = sample;
    session_.setAvailable(true);
    session_.publishState(stateJson(*sample));
    return true;
}

void ControllerPoller::forwardText()
{
    for (const std::string &line : takeControllerLines(controllerLink_))
        session_.publishMessage(line);
    const long dropped = controllerLink_.droppedTextLines();
    if (dropped > droppedLines_)
        log_.line(config_.name + ": " + std::to_string(dropped - droppedLines_) +
                  " lines of the controller's own text dropped unread");
    droppedLines_ = dropped;
}

bool ControllerPoller::openLink()
{
    reason_.clear();
    if (config_.serialDevice.empty()) {
        LinkChoice choice;
        choice.kind = config_.serial() ? LinkChoice::Serial : LinkChoice::Tcp;
        choice.port = config_.serialPort;
        choice.server = config_.host;
        choice.tcpPort = config_.tcpPort;
        return Connection(controllerLink_).open(choice) == 0;
    }
    return controller_.Dive_InitRS232Device(config_.serialDevice, Connection::kSerialProbes) == 0;
}

void ControllerPoller::goOffline()
{
    session_.setAvailable(false);
    log_.change(config_.name, config_.name + ": offline (" + config_.where() + ")" +
                                  (reason_.empty() ? std::string() : ": " + reason_));
}

// The live view's poll: pressure, then setpoint; and the system state, which
// tells the running mode. Only a failed pressure read fails the poll.
std::optional<StateSample> ControllerPoller::poll()
{
    StateSample sample;
    sample.time = std::chrono::system_clock::now();
    if (controller_.Dive_ReadPressure(sample.pressure) != 0)
        return std::nullopt;
    float setpoint = 0;
    if (controller_.Dive_ReadSetpoint(setpoint) == 0)
        sample.setpoint = setpoint;
    int state = 0;
    if (controller_.Dive_ReadSystemState(state) == 0)
        sample.state = state;
    return sample;
}

// The connection read-back's information: versions, MAC, operating time and
// error list. A controller in its boot loader refuses the operating time.
std::optional<InfoSample> ControllerPoller::readInfo()
{
    InfoSample info;
    info.time = std::chrono::system_clock::now();
    char text[kVersionTextSize];
    if (controller_.Dive_ReadVersion(text, sizeof text) != 0)
        return std::nullopt;
    splitVersion(text, info);
    if (controller_.Dive_GetHWver(text, sizeof text) == 0)
        info.hardware = text;
    char mac[kMacTextSize];
    if (controller_.Dive_GetMAC(mac, sizeof mac) == 0) {
        info.mac = mac;
        const std::lock_guard lock(mutex_);
        mac_ = mac;
    }
    int runtime = 0;
    if (controller_.Dive_GetRuntime(runtime) == 0)
        info.operatingTime = runtime;
    int32_t errors[kErrorRoom];
    int count = kErrorRoom;
    const int listed = controller_.Dive_GetErrorList(errors, count, 0);
    if (listed == 0 || listed == -1)  // -1: cut to the room
        info.errors.assign(errors, errors + count);
    return info;
}
