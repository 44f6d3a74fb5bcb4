/*
 * Opens a TCP stream to a server and moves bytes over it with bounded waits, in one version for
 * Windows and one for POSIX systems. open() drops the previous connection, starts the socket
 * library where one is needed, looks the server up and tries its addresses in turn against one
 * shared deadline. After that, receive() and send() turn system results into a byte count, 0 when
 * the wait ran out, or a negative code, and leave closing to the owner. The Windows half keeps the
 * socket non-blocking and polls before it retries; the POSIX half blocks and lets time-outs set on
 * the socket end the wait.
 */
#include "platform/stream_socket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point deadlineIn(unsigned ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Whole milliseconds left until deadline, rounded up so that a wait never ends early.
unsigned msUntil(Clock::time_point deadline)
{
    // With 0.3 ms left this gives 1, not 0. Past the deadline the negative rest becomes 0, so a
    // poll looks once without waiting. The upper bound keeps the value within the int a poll
    // takes, where a negative number would mean no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return unsigned(std::clamp<long long>(left, 0, INT_MAX));
}

// The server's addresses, for a stream to port; null when it has none.
addrinfo *lookUp(const char *server, unsigned port)
{
    // AF_UNSPEC lets IPv4 and IPv6 addresses come back, and AI_NUMERICSERV says the port is
    // digits, so no service name is looked up. The caller owns the list and releases it with
    // freeaddrinfo.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(server, std::to_string(port).c_str(), &hints, &found) != 0)
        return nullptr;
    return found;
}
}

StreamSocket::~StreamSocket() { close(); }

#ifdef _WIN32

// The socket stays non-blocking: the event loop's readiness notification makes it
// so anyway. A wait is a poll, then the read or write.
namespace {
// Has the same value as kNoHandle, so a failed connectOne leaves the stream closed and open() goes
// on to the next address.
constexpr SOCKET kInvalid = INVALID_SOCKET;

bool readyWithin(SOCKET socket, short events, unsigned waitMs)
{
    WSAPOLLFD entry{socket, events, 0};
    return ::WSAPoll(&entry, 1, int(std::min<unsigned>(waitMs, INT_MAX))) > 0;
}

long failureOf(int error)
{
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN
               ? StreamSocket::kClosedByPeer
               : StreamSocket::kFailed;
}

SOCKET connectOne(const addrinfo &address, Clock::time_point deadline)
{
    const SOCKET socket = ::socket(address.ai_family, SOCK_STREAM, address.ai_protocol);
    if (socket == kInvalid)
        return kInvalid;
    u_long nonBlocking = 1;
    bool connected = ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
    // A non-blocking connect that is still under way reports WSAEWOULDBLOCK. Readiness then tells
    // that it has ended, and SO_ERROR whether it succeeded; any other error, or the deadline,
    // leaves connected false.
    if (connected && ::connect(socket, address.ai_addr, int(address.ai_addrlen)) != 0) {
        int error = 0;
        int size = sizeof error;
        connected = ::WSAGetLastError() == WSAEWOULDBLOCK && readyWithin(socket, POLLWRNORM, msUntil(deadline))
                    && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) == 0
                    && error == 0;
    }
    const BOOL on = TRUE;
    if (!connected
        || ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on) != 0) {
        ::closesocket(socket);
        return kInvalid;
    }
    return socket;
}
}

bool StreamSocket::startSockets()
{
    WSADATA data;
    // Each successful WSAStartup needs its own WSACleanup; started_ records that one is owed, and
    // close() makes that call after the socket is gone.
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    return started_;
}

void StreamSocket::close()
{
    if (isOpen())
        ::closesocket(SOCKET(handle_));
    handle_ = kNoHandle;
    if (started_)
        ::WSACleanup();
    started_ = false;
}

long StreamSocket::receive(void *buffer, size_t size, unsigned waitMs)
{
    if (!isOpen())
        return kFailed;
    if (size == 0 || (waitMs > 0 && !readyWithin(SOCKET(handle_), POLLRDNORM, waitMs)))
        return 0;
    const int n = ::recv(SOCKET(handle_), static_cast<char *>(buffer), int(std::min<size_t>(size, INT_MAX)), 0);
    if (n > 0)
        return n;
    if (n == 0)
        return kClosedByPeer;
    const int error = ::WSAGetLastError();
    // With waitMs 0 no poll came first, so WSAEWOULDBLOCK is simply the answer of an idle
    // connection and counts as no bytes.
    return error == WSAEWOULDBLOCK ? 0 : failureOf(error);
}

bool StreamSocket::readableWithin(unsigned waitMs)
{
    return isOpen() && readyWithin(SOCKET(handle_), POLLRDNORM, waitMs);
}

long StreamSocket::send(const void *buffer, size_t size, unsigned waitMs)
{
    if (!isOpen())
        return kFailed;
    const int count = int(std::min<size_t>(size, INT_MAX));
    // Tried before any wait, so a write that finds room costs one call. Only a full send buffer
    // leads to the poll, and a second try that still finds no room gives 0.
    int n = ::send(SOCKET(handle_), static_cast<const char *>(buffer), count, 0);
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        if (!readyWithin(SOCKET(handle_), POLLWRNORM, waitMs))
            return 0;
        n = ::send(SOCKET(handle_), static_cast<const char *>(buffer), count, 0);
    }
    if (n >= 0)
        return n;
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK ? 0 : failureOf(error);
}

#else

// The socket blocks, with time-outs set on it: a read that waits is the read itself.
namespace {
#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL;  // a write into a reset connection fails instead
#else
constexpr int kNoSignal = 0;
#endif

long failureOf(int error)
{
    return error == ECONNRESET || error == EPIPE ? StreamSocket::kClosedByPeer : StreamSocket::kFailed;
}

// After a signal cut a wait short: what is left of it, counted from the first
// signal (the clock is read only then, not on every read and write); 0 once it
// is over, for one last try that does not wait.
unsigned restOfWait(unsigned waitMs, std::optional<Clock::time_point> &deadline)
{
    if (waitMs == 0)
        return 0;
    // With waitMs 500 and a first signal after 200 ms, the deadline falls at 700 ms; a second
    // signal at 300 ms leaves 400 ms to wait.
    if (!deadline)
        deadline = deadlineIn(waitMs);
    return msUntil(*deadline);
}

bool setBlocking(int socket, bool blocking)
{
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// Waits for a connect begun without blocking to end: whether it succeeded.
bool connectEnds(int socket, Clock::time_point deadline)
{
    pollfd entry{socket, POLLOUT, 0};
    int ready = 0;
    // The rest is worked out anew on each pass, so repeated signals cannot stretch the wait beyond
    // the deadline.
    do
        ready = ::poll(&entry, 1, int(msUntil(deadline)));
    while (ready < 0 && errno == EINTR);
    // A refused connect makes the socket ready too, so only SO_ERROR equal to 0 means success.
    int error = 0;
    socklen_t size = sizeof error;
    return ready > 0 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

int connectOne(const addrinfo &address, Clock::time_point deadline)
{
    const int socket = ::socket(address.ai_family, SOCK_STREAM, address.ai_protocol);
    if (socket < 0)
        return -1;
    const int on = 1;
    // FD_CLOEXEC keeps a program started by exec from inheriting the connection. Non-blocking mode
    // is needed just for the connect, so that the deadline can bound it.
    bool connected = ::fcntl(socket, F_SETFD, FD_CLOEXEC) == 0 && setBlocking(socket, false);
#ifdef SO_NOSIGPIPE
    connected = connected && ::setsockopt(socket, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) == 0;
#endif
    if (connected && ::connect(socket, address.ai_addr, address.ai_addrlen) != 0)
        connected = errno == EINPROGRESS && connectEnds(socket, deadline);
    // Blocking again from here on, because the time-outs that receive() and send() set have no
    // effect on a non-blocking socket.
    if (!connected || !setBlocking(socket, true)
        || ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}
}

bool StreamSocket::startSockets() { return true; }

void StreamSocket::close()
{
    if (isOpen())
        ::close(handle_);
    handle_ = kNoHandle;
    // A new socket starts without time-outs. If the old values stayed, setTimeout would take an
    // equal wait as already set and the next connection's read could block without end.
    receiveTimeoutMs_ = 0;
    sendTimeoutMs_ = 0;
}

bool StreamSocket::setTimeout(int option, unsigned waitMs, unsigned &current)
{
    if (current == waitMs)
        return true;
    // 1500 ms becomes 1 s and 500000 µs. A limit of zero would mean no time-out at all, so callers
    // come here only with waitMs above 0.
    const timeval limit{time_t(waitMs / 1000), suseconds_t(waitMs % 1000 * 1000)};
    if (::setsockopt(handle_, SOL_SOCKET, option, &limit, sizeof limit) != 0)
        return false;
    current = waitMs;
    return true;
}

long StreamSocket::receive(void *buffer, size_t size, unsigned waitMs)
{
    if (!isOpen())
        return kFailed;
    if (size == 0)
        return 0;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        if (waitMs > 0 && !setTimeout(SO_RCVTIMEO, waitMs, receiveTimeoutMs_))
            return kFailed;
        // A wait of 0 is asked for with MSG_DONTWAIT, not with a time-out. EAGAIN therefore means
        // the same in both cases: nothing came in time.
        const ssize_t n = ::recv(handle_, buffer, size, waitMs > 0 ? 0 : MSG_DONTWAIT);
        if (n > 0)
            return long(n);
        if (n == 0)
            return kClosedByPeer;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno != EINTR)
            return failureOf(errno);
        // The shortened wait is set on the socket and remembered in receiveTimeoutMs_, so the next
        // read with the full wait sets it again.
        waitMs = restOfWait(waitMs, deadline);
    }
}

bool StreamSocket::readableWithin(unsigned waitMs)
{
    if (!isOpen())
        return false;
    pollfd entry{handle_, POLLIN, 0};
    std::optional<Clock::time_point> deadline;
    for (;;) {
        const int ready = ::poll(&entry, 1, int(std::min<unsigned>(waitMs, INT_MAX)));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
        waitMs = restOfWait(waitMs, deadline);
    }
}

long StreamSocket::send(const void *buffer, size_t size, unsigned waitMs)
{
    if (!isOpen())
        return kFailed;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        if (waitMs > 0 && !setTimeout(SO_SNDTIMEO, waitMs, sendTimeoutMs_))
            return kFailed;
        const ssize_t n = ::send(handle_, buffer, size, kNoSignal | (waitMs > 0 ? 0 : MSG_DONTWAIT));
        if (n >= 0)
            return long(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno != EINTR)
            return failureOf(errno);
        waitMs = restOfWait(waitMs, deadline);
    }
}

#endif

bool StreamSocket::open(const char *server, unsigned port, unsigned timeoutMs)
{
    close();
    if (!startSockets())
        return false;
    // Taken before the lookup, so time spent resolving the name is deducted from what the connects
    // may use.
    const Clock::time_point deadline = deadlineIn(timeoutMs);
    addrinfo *found = lookUp(server, port);
    for (const addrinfo *address = found; address && !isOpen(); address = address->ai_next)
        handle_ = connectOne(*address, deadline);
    if (found)
        ::freeaddrinfo(found);
    // Reached when no address connected; on Windows this gives back the library start made above.
    if (!isOpen())
        close();
    return isOpen();
}
