#pragma once

#include <cstddef>
#include <cstdint>

// A connected TCP stream on the system's own socket, with reads and writes that
// wait a bounded time. A read that waits is one blocking call where the system
// allows it (a receive time-out on the socket), so a reply costs the request's
// write and the reply's read and nothing else. What is specific to a system is
// kept in this file's implementation.
class StreamSocket {
public:
    // What a read or write met instead of bytes.
    static constexpr long kClosedByPeer = -1;  // end of the stream, or a reset
    static constexpr long kFailed = -2;        // any other failure of the connection

    StreamSocket() = default;
    ~StreamSocket();
    StreamSocket(const StreamSocket &) = delete;
    StreamSocket &operator=(const StreamSocket &) = delete;

    // Connects to server:port (a name or an address), trying each of its addresses
    // within timeoutMs in all; the connection sends small writes at once.
    bool open(const char *server, unsigned port, unsigned timeoutMs);
    void close();
    bool isOpen() const { return handle_ != kNoHandle; }
    // For the event loop's readiness notification.
    intptr_t handle() const { return intptr_t(handle_); }

    // Reads up to size bytes; with none there, waits up to waitMs (0: not at all).
    // The number read (0: none came in time), kClosedByPeer or kFailed.
    long receive(void *buffer, size_t size, unsigned waitMs);
    // Whether bytes or the end of the stream are there to read within waitMs.
    bool readableWithin(unsigned waitMs);
    // Writes up to size bytes, waiting up to waitMs for room: the number written
    // (0: no room came in time), kClosedByPeer or kFailed.
    long send(const void *buffer, size_t size, unsigned waitMs);

private:
    // Whatever the system needs before its sockets are used (once per connection).
    bool startSockets();
#ifdef _WIN32
    using Handle = uintptr_t;
    static constexpr Handle kNoHandle = ~Handle(0);
    bool started_ = false;  // the socket library is started for this connection
#else
    using Handle = int;
    static constexpr Handle kNoHandle = -1;
    // Sets the socket's receive or send time-out unless it is set so already, so
    // that an unchanged one costs no call.
    bool setTimeout(int option, unsigned waitMs, unsigned &current);
    unsigned receiveTimeoutMs_ = 0;
    unsigned sendTimeoutMs_ = 0;
#endif
    Handle handle_ = kNoHandle;
};
