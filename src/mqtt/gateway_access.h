#pragma once

#include "link/proto.h"

#include <cstdint>
#include <map>
#include <set>
#include <optional>

// The access level each gateway client earned with its own passwords. The
// controller keeps one level for whoever talks to it; the gateway shares the
// line, so it keeps one per client and answers for the controller where a
// client has not earned what it asks for.
//
// A password counts for the client that presented it when the controller's
// level rose with it, or when it is a code that raised the controller before
// (the transform of a code is fixed, so the same four bytes are the same code).
// A controller already raised answers any password with its level, a wrong one
// included, so its answer alone proves nothing. A level lasts for the client's
// connection.
//
// The factory unlock is kept the same way: the factory writes it guards go to
// the controller only for a client whose own unlock the controller confirmed.
class ClientAccess {
public:
    // The controller's code in an error reply to a request it needs a higher level for.
    static constexpr int32_t kLevelTooLow = 4;
    // Its code for a request that needs the factory unlock, without one.
    static constexpr int32_t kNotUnlocked = 5;

    // The level the controller asks for request: 2 to send settings, set the
    // clock, reset to factory settings and for the calibration modes (6, 7);
    // 1 to start another mode; 0 for the rest (mode 0 stops, mode 1 is what
    // the live view's Pmin starts without asking).
    static int levelNeeded(const ProtoMessage &request);

    // Whether request is one of the factory writes the unlock guards: the factory
    // record, the operating time and the deletion of the passwords.
    static bool needsUnlock(const ProtoMessage &request);

    // The controller's own refusal, when request needs more than the client earned.
    std::optional<ProtoMessage> refusal(uint64_t client, const ProtoMessage &request) const;
    // The controller answered the client's password (reply, or null when it did
    // not); levelBefore is what it reported just before, when it did. The reply
    // is left saying the level the client holds now.
    void passwordAnswered(uint64_t client, const ProtoMessage &request, std::optional<int> levelBefore,
                          ProtoMessage *reply);
    // The controller answered the client's read of its level: the reply is left
    // saying the client's own, never above the controller's.
    void levelAnswered(uint64_t client, ProtoMessage *reply) const;
    // The controller answered the client's factory unlock (reply, or null).
    void unlockAnswered(uint64_t client, const ProtoMessage *reply);
    // An answered deletion of the passwords: codes known to be right are right no more.
    void passwordsDeleted() { raisedBy_.clear(); }
    void clientGone(uint64_t client);
    int earned(uint64_t client) const;

private:
    std::map<uint64_t, int> earned_;     // per client
    std::set<uint64_t> unlocked_;        // clients whose own unlock was confirmed
    std::map<uint32_t, int> raisedBy_;   // transformed code -> the level it raised the controller to
};

// The level byte of a reply to cmd (a level read or a password), if it is one.
std::optional<int> levelOf(const ProtoMessage *reply, uint16_t cmd);
