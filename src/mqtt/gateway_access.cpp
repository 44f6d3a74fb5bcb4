/*
 * Keeps, per client id, the level and the unlock a client has proved, and judges its requests by
 * them. A request is put to refusal first, which builds an error reply or lets it pass. The
 * controller's replies then go through the methods that record what was earned, two of which also
 * rewrite the level byte in place. Codes learnt from one client serve the others too, and outlast
 * it.
 */
#include "mqtt/gateway_access.h"

#include "device/commands.h"

#include <algorithm>

namespace {
constexpr uint8_t kModeStop = 0;
constexpr uint8_t kModeManual = 1;
constexpr uint8_t kModeCalLow = 6;
constexpr uint8_t kModeCalHigh = 7;
constexpr int kPasswordDelay = 255;
constexpr int kUser = 1;
constexpr int kAdmin = 2;

// The first four payload bytes, lowest first, as the key into raisedBy_: 01 02 00 00 gives 513. A
// shorter payload gives no code.
std::optional<uint32_t> codeOf(const ProtoMessage &password)
{
    if (password.len < 4)
        return std::nullopt;
    return uint32_t(password.data[0]) | uint32_t(password.data[1]) << 8 | uint32_t(password.data[2]) << 16 |
           uint32_t(password.data[3]) << 24;
}
}

std::optional<int> levelOf(const ProtoMessage *reply, uint16_t cmd)
{
    if (!reply || reply->cmd != cmd || reply->len < 1)
        return std::nullopt;
    return reply->data[0];
}

int ClientAccess::levelNeeded(const ProtoMessage &request)
{
    switch (request.cmd) {
    case kCmdWriteSettings:
    case kCmdSetClock:
    case kCmdSetToFactory: return kAdmin;
    case kCmdSetMode: {
        if (request.len < 1)
            return 0;
        const uint8_t mode = request.data[0];
        if (mode == kModeStop || mode == kModeManual)
            return 0;
        return mode == kModeCalLow || mode == kModeCalHigh ? kAdmin : kUser;
    }
    default: return 0;
    }
}

int ClientAccess::earned(uint64_t client) const
{
    const auto found = earned_.find(client);
    return found == earned_.end() ? 0 : found->second;
}

bool ClientAccess::needsUnlock(const ProtoMessage &request)
{
    return request.cmd == kCmdWriteFactory || request.cmd == kCmdDeletePasswords || request.cmd == kCmdSetRuntime;
}

std::optional<ProtoMessage> ClientAccess::refusal(uint64_t client, const ProtoMessage &request) const
{
    int32_t code = 0;
    // The commands needsUnlock names fall to level 0 in levelNeeded, so they are refused only for
    // the missing unlock.
    if (levelNeeded(request) > earned(client))
        code = kLevelTooLow;
    else if (needsUnlock(request) && !unlocked_.contains(client))
        code = kNotUnlocked;
    else
        return std::nullopt;
    ProtoMessage reply{};
    reply.dest = kNodePc;
    reply.source = request.dest;
    reply.cmd = kCmdErrorReply;
    reply.len = 4;
    // The code goes out lowest byte first: 5 becomes 05 00 00 00.
    for (int i = 0; i < 4; ++i)
        reply.data[i] = uint8_t(uint32_t(code) >> (8 * i));
    return reply;
}

// 1: unlocked; anything else leaves the client without.
void ClientAccess::unlockAnswered(uint64_t client, const ProtoMessage *reply)
{
    if (levelOf(reply, kCmdFactoryEnable) == 1)
        unlocked_.insert(client);
    else
        unlocked_.erase(client);
}

void ClientAccess::clientGone(uint64_t client)
{
    earned_.erase(client);
    unlocked_.erase(client);
}

void ClientAccess::passwordAnswered(uint64_t client, const ProtoMessage &request, std::optional<int> levelBefore,
                                    ProtoMessage *reply)
{
    const std::optional<int> granted = levelOf(reply, kCmdSetPassword);
    const std::optional<uint32_t> code = codeOf(request);
    // 255 is no level; let through, it would be recorded as one. Past this point reply cannot be
    // null, since granted was read from it.
    if (!granted || *granted == kPasswordDelay || !code)
        return;
    int &earned = earned_[client];
    // With the controller going from 0 to 2, the code is stored with 2 and the client earns 2.
    // Another client sending that code while the level stays at 2 earns min(2, 2) = 2; an unknown
    // code earns it nothing, and its reply then says 0.
    if (levelBefore && *granted > *levelBefore) {
        int &raised = raisedBy_[*code];
        raised = std::max(raised, *granted);
        earned = std::max(earned, *granted);
    } else if (const auto known = raisedBy_.find(*code); known != raisedBy_.end()) {
        earned = std::max(earned, std::min(known->second, *granted));
    }
    reply->data[0] = uint8_t(std::min(earned, *granted));
}

void ClientAccess::levelAnswered(uint64_t client, ProtoMessage *reply) const
{
    if (const std::optional<int> level = levelOf(reply, kCmdReadUserLevel))
        reply->data[0] = uint8_t(std::min(earned(client), *level));
}
