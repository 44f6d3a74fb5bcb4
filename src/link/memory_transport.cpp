/*
 * Queues input in one vector with a read position that moves as bytes are taken. A written frame
 * is recorded and then handed to the responder, whose supply calls queue the reply that the next
 * receive parses.
 */
#include "link/memory_transport.h"

#include <algorithm>
#include <cstring>

void MemoryTransport::supply(const uint8_t *bytes, size_t count)
{
    if (next_ == input_.size()) {
        input_.clear();
        next_ = 0;
    }
    input_.insert(input_.end(), bytes, bytes + count);
}

void MemoryTransport::discardInput()
{
    input_.clear();
    next_ = 0;
}

int MemoryTransport::write(const uint8_t *frame, int length)
{
    frames_.emplace_back(frame, frame + length);
    if (responder_)
        responder_(frames_.back(), *this);
    return 0;
}

int MemoryTransport::receive(ProtoMessage &msg)
{
    return style_ == Style::Stream ? receiveFromStream(msg, *this) : receiveFromBuffer(msg, *this);
}

int MemoryTransport::read(uint8_t *bytes, int count)
{
    const int n = std::min(count, int(pending()));
    // An empty input has no buffer to copy from, and a null source is undefined even for 0 bytes.
    if (n <= 0)
        return 0;
    std::memcpy(bytes, input_.data() + next_, size_t(n));
    next_ += size_t(n);
    return n;
}

int MemoryTransport::take(uint8_t *bytes, int count)
{
    // Too few bytes consume nothing: with 3 pending and 6 wanted the result is 4, and even an
    // empty input gives a nonzero code.
    if (int(pending()) < count)
        return int(pending()) + 1;
    read(bytes, count);
    return 0;
}
