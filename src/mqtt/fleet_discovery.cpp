/*
 * Searches the network for controllers on a thread of its own and serves the ones that join by
 * themselves. Each round picks local addresses, runs the UDP search and passes every distinct
 * answer on: a known member has its time renewed, a new one is read, named, and given a broker
 * session and a poller. Members silent too long are then dropped. The link and the member map
 * belong to the search thread and have no lock, so they are touched elsewhere only after that
 * thread is joined; the mutex guards just the stop flag.
 */
#include "mqtt/fleet_discovery.h"

#include "device/commands.h"
#include "device/connection.h"
#include "device/controller.h"
#include "device/discovery.h"
#include "platform/tcp.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {
constexpr int kVersionTextSize = 180;
constexpr size_t kMacUnsetFrom = 10;  // a MAC counts as unset while it ends in "x0:00:00"
constexpr char kMacUnsetTail[] = "0:00:00";

bool inNetwork(const std::string &address, const std::string &network)
{
    const size_t slash = network.find('/');
    in_addr host{};
    in_addr base{};
    if (inet_pton(AF_INET, address.c_str(), &host) != 1 ||
        inet_pton(AF_INET, network.substr(0, slash).c_str(), &base) != 1)
        return false;
    const int bits = slash == std::string::npos ? 32 : std::stoi(network.substr(slash + 1));
    // Zero bits need their own case, since shifting a 32-bit value by 32 is undefined. For /24 the
    // shift by 8 gives 0xFFFFFF00.
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    return (ntohl(host.s_addr) & mask) == (ntohl(base.s_addr) & mask);
}

std::vector<std::string> localAddresses()
{
    char **addresses = nullptr;
    int count = 0;
    // A failed call counts as no addresses, which leaves the range copied below empty.
    if (GetAllTCPHostAddresses(&addresses, &count) < 0)
        count = 0;
    std::vector<std::string> local(addresses, addresses + count);
    TCPFreeMemory(addresses);
    return local;
}

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::chrono::steady_clock::duration hours(double h)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::ratio<3600>>(h));
}
}

std::vector<std::string> searchableAddresses(const std::vector<std::string> &local,
                                             const std::vector<std::string> &networks)
{
    std::vector<std::string> chosen;
    for (const std::string &address : local)
        if (std::any_of(networks.begin(), networks.end(),
                        [&](const std::string &network) { return inNetwork(address, network); }))
            chosen.push_back(address);
    return chosen;
}

std::string discoveredName(const std::string &mac, const std::string &address)
{
    // The length test also keeps substr within the text. "00:11:22:30:00:00" ends in the unset
    // tail, so the address makes the name; "00:11:22:33:44:55" gives "trm-001122334455".
    const bool unset = mac.size() <= kMacUnsetFrom || mac.substr(kMacUnsetFrom) == kMacUnsetTail;
    if (unset)
        return "trm-" + address;
    std::string name = "trm-";
    for (const char c : mac)
        if (c != ':')
            name += c;
    return name;
}

FleetDiscovery::FleetDiscovery(const FleetConfig &config, const std::optional<Credentials> &credentials,
                               ServiceLog &log, BrokerLoop &loop, BrokerSession &bridge, ConfiguredMac configuredMac)
    : config_(config), credentials_(credentials), log_(log), loop_(loop), bridge_(bridge),
      configuredMac_(std::move(configuredMac))
{
    for (const ControllerConfig &controller : config.controllers) {
        configuredNames_.insert(controller.name);
        // A host written as a network name does not equal the numeric address of an answer; adopt
        // recognises such a controller by its MAC.
        if (!controller.serial())
            configuredAddresses_.insert(controller.host);
    }
    link_.setReport(this);
}

FleetDiscovery::~FleetDiscovery() { stop(); }

void FleetDiscovery::start()
{
    thread_ = std::thread([this] { run(); });
}

void FleetDiscovery::stop()
{
    {
        // Set under the mutex so that pause cannot miss the wake-up between testing the flag and
        // going to sleep.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    link_.cancel();
    if (thread_.joinable())
        thread_.join();
    // Every poller is asked before the first is joined, so they wind down side by side.
    for (auto &[name, member] : members_)
        member.poller->requestStop();
    for (auto &[name, member] : members_)
        member.poller->join();
}

// What the search's link tells goes to the log.
void FleetDiscovery::exchangeFailed(const ExchangeFailure &failure)
{
    char text[64];
    std::snprintf(text, sizeof text, "command 0x%04X not answered (code %d)", unsigned(failure.cmd), failure.result);
    log_.change("discover read", std::string("discover: ") + text);
}

void FleetDiscovery::message(const std::string &, const std::string &text)
{
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    log_.change("discover", "discover: " + line);
}

void FleetDiscovery::peerClosed() {}

// False once stopping, at once if the flag is already set; a spurious wake-up does not shorten the
// wait.
bool FleetDiscovery::pause(double seconds)
{
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_; });
    return !stop_;
}

void FleetDiscovery::run()
{
    // The first search runs without delay, and the interval counts from the end of one search to
    // the start of the next.
    do
        search();
    while (pause(config_.discover.interval));
}

void FleetDiscovery::search()
{
    const std::vector<std::string> from = searchableAddresses(localAddresses(), config_.discover.networks);
    if (from.empty()) {
        log_.change("discover", "discover: no local address in " + joined(config_.discover.networks) +
                                    ": nothing is searched");
        // Returning here also skips forgetSilent: members are not dropped in a round that could
        // not ask them.
        return;
    }
    UdpDeviceList list{};
    Dive_SearchUdpFrom(link_, from, list);
    // One time serves the whole round, so a member that answered has a silence of zero in
    // forgetSilent.
    const Clock::time_point now = Clock::now();
    std::set<std::string> seen;
    for (int i = 0; i < list.count; ++i)
        if (seen.insert(list.addr[i]).second)
            answered(list.addr[i], now);
    forgetSilent(now);
}

void FleetDiscovery::answered(const std::string &address, Clock::time_point now)
{
    if (configuredAddresses_.count(address))
        return;
    for (auto &[name, member] : members_)
        if (member.address == address) {
            member.lastAnswer = now;
            return;
        }
    adopt(address, now);
}

// Reads the controller that answered, then serves it: its MAC makes its name.
void FleetDiscovery::adopt(const std::string &address, Clock::time_point now)
{
    LinkChoice choice;
    choice.server = address;
    if (Connection(link_).open(choice) != 0) {
        log_.change("discover " + address, "discover: " + address + " answered the search but cannot be read");
        return;
    }
    Controller controller(link_);
    char version[kVersionTextSize] = {};
    char mac[kMacTextSize] = {};
    const bool read = controller.Dive_ReadVersion(version, sizeof version) == 0 &&
                      controller.Dive_GetMAC(mac, sizeof mac) == 0;
    // Closed before the result is looked at, so both outcomes leave the link free for the next
    // controller.
    Connection(link_).close();
    if (!read) {
        log_.change("discover " + address, "discover: " + address + " answered the search but cannot be read");
        return;
    }
    const std::string name = discoveredName(mac, address);
    if (configuredNames_.count(name) || configuredMac_(mac)) {
        // Served under its configured name, reached by another address.
        configuredAddresses_.insert(address);
        return;
    }
    // The member keeps its old address and its time is not renewed. If that address stays silent,
    // the member is forgotten in time and the new address can join at a later search.
    if (members_.count(name)) {
        log_.change("discover " + name, "discover: " + name + " answers at " + address + " too; served at " +
                                            members_[name].address);
        return;
    }
    ControllerConfig served = config_.defaults;
    served.name = name;
    served.host = address;
    Member member{address, nullptr, nullptr, now};
    member.session = std::make_unique<BrokerSession>(config_.broker, credentials_, name, served.where(), log_, loop_);
    bridge_.serve(name);
    std::string error;
    if (!member.session->start(error)) {
        log_.line(name + ": " + error);
        return;
    }
    // Session and poller are held by pointer, so moving the member into the map leaves the running
    // objects where they are.
    member.poller = std::make_unique<ControllerPoller>(served, *member.session, log_);
    member.poller->start();
    std::string firstLine = version;
    firstLine = firstLine.substr(0, firstLine.find('\n'));
    log_.line(name + ": joined (" + address + ", MAC " + mac + ", " + firstLine + ")");
    members_.emplace(name, std::move(member));
}

void FleetDiscovery::forgetSilent(Clock::time_point now)
{
    const Clock::duration keep = hours(config_.discover.forgetAfter);
    for (auto it = members_.begin(); it != members_.end();) {
        Member &member = it->second;
        // With forgetAfter at 24, a silence of 23.9 hours is kept and one of exactly 24 is not.
        if (now - member.lastAnswer < keep) {
            ++it;
            continue;
        }
        // The poller stops before the session clears its topics, so that no later sample fills
        // them again.
        member.poller->stop();
        bridge_.unserve(it->first);
        member.session->forget();
        forgotten_.push_back(std::move(member.session));
        std::ostringstream text;
        text << it->first << ": forgotten, no answer for " << config_.discover.forgetAfter
             << " h; its retained topics are cleared";
        log_.line(text.str());
        it = members_.erase(it);
    }
}
