// Feeds arbitrary bytes to the gateway's reader of client requests and to what
// it keeps per client. The first byte chooses how.
//
// One stream (its top bit clear): the bytes in pieces whose sizes the first
// byte chooses. Every frame passed on is one that stood in the input, at most
// one longest frame is held between pieces, and every byte dropped is counted.
//
// Several clients (its top bit set): the rest is a script of steps for four
// client slots. A step's first byte names the slot and what happens: bytes
// arrive (as many as the next byte says), the controller answers the slot's
// latest request (with the next byte as its first payload byte), or the
// connection ends and a new client takes the slot. Each client's frames stand
// in its own bytes, and it is read only while its queue has room, so that what
// is held stays bounded; a client's level is only what its passwords earned,
// a factory write passes only after its own unlock, nothing of a client
// outlives its connection, and while a firmware update or a factory unlock
// runs with its owner connected no other client is let through.
#include "mqtt/gateway_access.h"
#include "mqtt/gateway_frames.h"
#include "mqtt/gateway_session.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace {
constexpr size_t kMaxInput = 8192;
constexpr size_t kLongestHeld = kProtoMaxData + kProtoFrameOverhead - 1;
constexpr int kQueue = 4;
constexpr size_t kSlots = 4;
constexpr uint8_t kSeveralClients = 0x80;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

bool standsIn(const std::vector<uint8_t> &stream, const ProtoMessage &frame)
{
    const std::vector<uint8_t> bytes = frameBytes(frame);
    return std::search(stream.begin(), stream.end(), bytes.begin(), bytes.end()) != stream.end();
}

void oneStream(const uint8_t *data, size_t size)
{
    const size_t piece = size_t(data[0] % 64) + 1;
    const uint8_t *stream = data + 1;
    const size_t length = size - 1;
    const std::vector<uint8_t> all(stream, stream + length);
    RequestFramer framer;
    std::vector<ProtoMessage> frames;
    size_t framedBytes = 0;
    for (size_t at = 0; at < length; at += piece) {
        const size_t before = frames.size();
        framer.feed(stream + at, std::min(piece, length - at), frames);
        check(framer.held() <= kLongestHeld);
        for (size_t i = before; i < frames.size(); ++i) {
            framedBytes += frameBytes(frames[i]).size();
            check(standsIn(all, frames[i]));
        }
    }
    // What is neither framed nor held was dropped, and counted (the count starts
    // again after each frame, so it can only be smaller).
    check(framer.dropped() <= length - framedBytes - framer.held());
}

struct Slot {
    uint64_t id = 0;
    RequestFramer framer;
    std::vector<uint8_t> stream;       // what this client sent since it connected
    std::vector<ProtoMessage> queued;  // its requests not yet answered
    bool presented = false;            // it presented a password the controller answered
    bool unlocked = false;             // the controller confirmed its factory unlock
};

class Clients {
public:
    Clients()
    {
        for (Slot &slot : slots_)
            slot.id = nextId_++;
    }

    void arrive(Slot &slot, const uint8_t *bytes, size_t count)
    {
        slot.stream.insert(slot.stream.end(), bytes, bytes + count);
        slot.framer.add(bytes, count);
        take(slot);
    }

    void answer(Slot &slot, uint8_t first)
    {
        if (slot.queued.empty())
            return;
        const ProtoMessage request = slot.queued.front();
        const bool admitted = session_.admits(slot.id, request.cmd);
        check(!(admitted && exclusiveFor(slot.id)));
        if (!admitted)
            return;  // it waits, as at the gateway
        slot.queued.erase(slot.queued.begin());
        session_.request(slot.id, request.cmd, now());
        if (const std::optional<ProtoMessage> refusal = access_.refusal(slot.id, request)) {
            check(ClientAccess::levelNeeded(request) > access_.earned(slot.id) ||
                  (ClientAccess::needsUnlock(request) && !slot.unlocked));
            session_.reply(slot.id, request.cmd, &*refusal, now());
            take(slot);
            return;
        }
        check(ClientAccess::levelNeeded(request) <= access_.earned(slot.id));
        check(!ClientAccess::needsUnlock(request) || slot.unlocked);
        ProtoMessage reply{};
        reply.source = request.dest;
        reply.cmd = request.cmd;
        reply.len = 1;
        reply.data[0] = first;
        if (request.cmd == 0x0409) {
            access_.passwordAnswered(slot.id, request, first % 3, &reply);
            slot.presented = true;
        } else if (request.cmd == 0x060F) {
            access_.unlockAnswered(slot.id, &reply);
            slot.unlocked = first == 1;
        } else if (request.cmd == 0x0408) {
            access_.levelAnswered(slot.id, &reply);
            check(reply.data[0] <= first);
        }
        check(slot.presented || access_.earned(slot.id) == 0);
        session_.reply(slot.id, request.cmd, &reply, now());
        take(slot);
    }

    void end(Slot &slot)
    {
        access_.clientGone(slot.id);
        session_.clientGone(slot.id, now(), nextId_);
        slot = Slot{};
        slot.id = nextId_++;
        check(access_.earned(slot.id) == 0);
    }

    Slot &slot(size_t i) { return slots_[i % kSlots]; }

private:
    // Takes the slot's frames while its queue has room, as the gateway reads it.
    void take(Slot &slot)
    {
        while (slot.queued.size() < size_t(kQueue)) {
            const std::optional<ProtoMessage> frame = slot.framer.next();
            if (!frame)
                break;
            check(standsIn(slot.stream, *frame));
            slot.queued.push_back(*frame);
        }
        // Read only while there is room: what is held is then less than one
        // longest frame, plus the bytes of one arrival.
        if (slot.queued.size() < size_t(kQueue))
            check(slot.framer.held() <= kLongestHeld);
    }

    // Whether a session other than client's holds the controller, its owner connected.
    bool exclusiveFor(uint64_t client) const
    {
        const ServiceSession::Kind kind = session_.kind();
        const bool ownerHere = std::any_of(slots_.begin(), slots_.end(),
                                           [&](const Slot &slot) { return slot.id == session_.owner(); });
        return (kind == ServiceSession::Kind::FirmwareUpdate || kind == ServiceSession::Kind::FactoryUnlock) &&
               session_.owner() != client && ownerHere;
    }

    ServiceSession::Clock::time_point now() { return ServiceSession::Clock::time_point{} + std::chrono::milliseconds(++tick_); }

    std::array<Slot, kSlots> slots_;
    uint64_t nextId_ = 1;
    long tick_ = 0;
    ClientAccess access_;
    ServiceSession session_{3600};
};

void severalClients(const uint8_t *data, size_t size)
{
    Clients clients;
    size_t at = 1;
    while (at + 1 < size) {
        const uint8_t step = data[at];
        const uint8_t argument = data[at + 1];
        Slot &slot = clients.slot(step);
        at += 2;
        switch ((step >> 2) % 3) {
        case 0: {
            const size_t count = std::min(size_t(argument), size - at);
            clients.arrive(slot, data + at, count);
            at += count;
            break;
        }
        case 1: clients.answer(slot, argument); break;
        default: clients.end(slot); break;
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    if (data[0] & kSeveralClients)
        severalClients(data, size);
    else
        oneStream(data, size);
    return 0;
}
