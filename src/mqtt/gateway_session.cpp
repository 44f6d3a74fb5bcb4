#include "mqtt/gateway_session.h"

#include "device/commands.h"
#include "device/log_files.h"

namespace {

ServiceSession::Kind startedBy(uint16_t cmd)
{
    switch (cmd) {
    case kCmdStartBoot: return ServiceSession::Kind::FirmwareUpdate;
    case kCmdFactoryEnable: return ServiceSession::Kind::FactoryUnlock;
    case kCmdGetLogFile: return ServiceSession::Kind::LogDownload;
    default: return ServiceSession::Kind::None;
    }
}

// The program's switch between application and boot loader, which it asks
// again after each reconnection.
bool switchCommand(uint16_t cmd) { return cmd == kCmdStartBoot || cmd == kCmdExitBoot; }
// What the program asks of a line it has just opened: the identity and version
// texts, and the network keep-alive.
bool probeCommand(uint16_t cmd) { return cmd <= kCmdReadBootVersion || cmd == kCmdReadMac; }
bool logCommand(uint16_t cmd) { return cmd >= kCmdGetLogList && cmd <= kCmdDeleteLogFile; }

// What a factory unlock leads to: the clock it is computed from, the unlock
// itself and the reads of the factory panel.
bool factoryCommand(uint16_t cmd)
{
    return cmd == kCmdReadClock || (cmd >= kCmdReadFactory && cmd <= kCmdSetRuntime) || cmd == kCmdFactoryEnabled ||
           cmd == kCmdFactoryEnable || (cmd >= kCmdSetHardwareVersion && cmd <= kCmdReadMac);
}

// The writes an unlock is asked for; once one is answered the unlock has served.
bool factoryWrite(uint16_t cmd)
{
    return cmd == kCmdWriteFactory || cmd == kCmdDeletePasswords || cmd == kCmdSetRuntime ||
           cmd == kCmdSetHardwareVersion || cmd == kCmdSetMac;
}

// Whether the owner's next request still belongs to its session.
bool belongs(ServiceSession::Kind kind, uint16_t cmd)
{
    // A firmware update accepts every command of its owner, so a request never ends it; only the
    // reply to the exit command or the time-out does.
    switch (kind) {
    case ServiceSession::Kind::LogDownload: return logCommand(cmd);
    case ServiceSession::Kind::FactoryUnlock: return factoryCommand(cmd);
    default: return true;  // the boot loader answers the identity and version probes too
    }
}

bool answered(const ProtoMessage *reply, uint16_t cmd) { return reply && reply->cmd == cmd; }
}

std::string serviceName(ServiceSession::Kind kind)
{
    switch (kind) {
    case ServiceSession::Kind::FirmwareUpdate: return "a firmware update";
    case ServiceSession::Kind::FactoryUnlock: return "a factory unlock";
    case ServiceSession::Kind::LogDownload: return "a log download";
    default: return "no service";
    }
}

void ServiceSession::begin(Kind kind, uint64_t client, Clock::time_point now)
{
    kind_ = kind;
    owner_ = client;
    ownerGone_ = false;
    last_ = now;
    news_.push_back("gateway client " + std::to_string(client) + " runs " + serviceName(kind) + ": polling paused");
}

void ServiceSession::end(const std::string &why)
{
    // The line is composed first, because it needs the kind and owner that are cleared next.
    news_.push_back(serviceName(kind_) + " of gateway client " + std::to_string(owner_) + " " + why + ": polling resumes");
    kind_ = Kind::None;
    owner_ = 0;
    ownerGone_ = false;
}

void ServiceSession::request(uint64_t client, uint16_t cmd, Clock::time_point now)
{
    if (kind_ != Kind::None && client == owner_) {
        last_ = now;
        if (!belongs(kind_, cmd))
            end("ended");
    } else if (kind_ == Kind::FirmwareUpdate && ownerGone_ && client >= firstNewcomer_ && switchCommand(cmd)) {
        // The program that started the update, connected again after the restart.
        owner_ = client;
        ownerGone_ = false;
        last_ = now;
    }
    if (kind_ == Kind::None && startedBy(cmd) != Kind::None)
        begin(startedBy(cmd), client, now);
}

void ServiceSession::reply(uint64_t client, uint16_t cmd, const ProtoMessage *reply, Clock::time_point now)
{
    if (kind_ == Kind::None || client != owner_)
        return;
    last_ = now;
    // 1: the controller runs its application again.
    if (kind_ == Kind::FirmwareUpdate && cmd == kCmdExitBoot && answered(reply, cmd) && reply->len >= 1 &&
        reply->data[0] == 1)
        end("is done");
    else if (kind_ == Kind::FactoryUnlock && factoryWrite(cmd) && answered(reply, cmd))
        end("is done");
    // 1: unlocked.
    else if (kind_ == Kind::FactoryUnlock && cmd == kCmdFactoryEnable &&
             !(answered(reply, cmd) && reply->len >= 1 && reply->data[0] == 1))
        end("ended: the unlock was refused");
}

bool ServiceSession::admits(uint64_t client, uint16_t cmd) const
{
    if (kind_ == Kind::None || kind_ == Kind::LogDownload || client == owner_)
        return true;
    return kind_ == Kind::FirmwareUpdate && ownerGone_ && client >= firstNewcomer_ &&
           (switchCommand(cmd) || probeCommand(cmd));
}

void ServiceSession::clientGone(uint64_t client, Clock::time_point now, uint64_t nextClient)
{
    if (kind_ == Kind::None || client != owner_)
        return;
    if (kind_ != Kind::FirmwareUpdate) {
        end("ended: the client is gone");
        return;
    }
    ownerGone_ = true;
    firstNewcomer_ = nextClient;
    last_ = now;
}

bool ServiceSession::active(Clock::time_point now)
{
    // Silence of exactly the time-out still holds the session; only a longer one ends it.
    if (kind_ != Kind::None && now - last_ > std::chrono::duration<double>(timeout_))
        end(ownerGone_ ? "timed out after its client left" : "timed out");
    return kind_ != Kind::None;
}

std::vector<std::string> ServiceSession::takeNews()
{
    std::vector<std::string> news;
    // The swap hands over the lines and leaves news_ empty, so each is delivered once.
    news.swap(news_);
    return news;
}
