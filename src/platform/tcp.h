#pragma once

#include "platform/stream_socket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class QThread;

// A TCP client connection, with a notification routine that runs on the thread
// that uses the connection while events are processed: inside that thread's event
// loop, or inside ProcessTCPEvents during a blocking exchange. Each owner has its
// own connection: nothing one does reaches another.

enum TcpEvent { TCP_CONNECT = 1, TCP_DISCONNECT = 2, TCP_DATAREADY = 3 };

enum TcpError {
    kTCP_NoError = 0,
    kTCP_UnableToEstablishConnection = -11,
    kTCP_InvalidConnection = -18,
    kTCP_WriteFailed = -20,
    kTCP_ReadFailed = -21,
    kTCP_TimeOutErr = -23,
    kTCP_NotEnoughMemory = -30,
};

// The notification routine: called with TCP_DATAREADY when bytes arrive and with
// TCP_DISCONNECT, once, when the peer has closed the connection (never for our own
// disconnect), however that is met: by the event loop while the connection is idle,
// inside a wait, at a read that meets the end of the stream, or at a write.
using TcpNotification = std::function<void(int event)>;

class TcpClient {
public:
    TcpClient();
    ~TcpClient();  // disconnects, if still connected
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    // Connects to server:port within timeoutMs; 0 or kTCP_UnableToEstablishConnection.
    // A connection already made is closed first. Connections set the low-delay option.
    int ConnectToTCPServerEx(unsigned port, const char *server, TcpNotification notification,
                             unsigned timeoutMs);
    // Reads up to size bytes: those a wait of ProcessTCPEvents or of the event loop
    // took in and announced, else straight from the connection, waiting at most
    // timeoutMs when none are there. Returns the number read (0 when none came in
    // time) or a negative TcpError (not connected; the end of the stream, or another
    // read failure).
    int ClientTCPRead(void *buffer, size_t size, unsigned timeoutMs);
    // Writes up to size bytes within timeoutMs; returns the number written (never 0)
    // or a negative TcpError.
    int ClientTCPWrite(const void *buffer, size_t size, unsigned timeoutMs);
    // Closes the connection; its notification routine is not called for it. Once the
    // routine has heard that the peer closed, the connection is closed the same way.
    int DisconnectFromTCPServer();
    // Lets this connection's pending notifications run without running any other
    // callback (no event loop): bytes that arrive (TCP_DATAREADY) and a peer that
    // closed (TCP_DISCONNECT, once). Bytes the routine has not taken yet are
    // announced again at once, so nothing stays stranded when its buffer was full.
    // Otherwise waits about a millisecond for bytes: after a write, until the first
    // bytes come, with the read itself (as finely as the system's timer tick allows,
    // a few milliseconds), so that a reply costs one call; else with a readiness wait
    // and a read. A call from inside the notification routine does nothing.
    int ProcessTCPEvents();
    bool connected() const { return socket_.isOpen() && !peerClosed_ && !broken_; }
    // Hands the connection to thread; call from the thread that uses it now.
    void moveToThread(QThread *thread);

private:
    // The event loop's notice that bytes or the end of the stream are there.
    void readable();
    void notify(int event);
    // Tells the routine that the peer closed, once, if the connection met that; not
    // while the routine or our own wait runs (they tell it when they return).
    void tellIfPeerClosed();
    // Takes what the socket gave, or what it met instead: the bytes, or a TcpError.
    int took(long result, int readError);
    // Reads into the held bytes what the socket has, waiting up to waitMs.
    void takeIn(unsigned waitMs);
    // The event loop watches for bytes only while none are held unannounced or untaken.
    void watchWhileEmpty();
    void releaseNotifier();

    StreamSocket socket_;
    QSocketNotifier *notifier_ = nullptr;
    bool watching_ = false;  // the notifier is enabled
    TcpNotification notification_;
    // Bytes a wait took in, for the routine's next read: a wait and its read are one call.
    std::array<uint8_t, 8192> held_{};
    size_t heldStart_ = 0;
    size_t heldEnd_ = 0;
    bool awaitingReply_ = false;  // written to since bytes last came
    bool peerClosed_ = false;  // the end of the stream or a reset was met
    bool broken_ = false;      // another failure of the connection was met
    bool disconnectReported_ = false;
    bool processing_ = false;  // ProcessTCPEvents is running
    int notifying_ = 0;        // the routine is running (it may disconnect)
    int signalling_ = 0;       // inside the event loop's notice
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // expires with the client
};

// All IPv4 addresses of the PC's interfaces that are up (dotted decimal), loopback
// excluded, in interface order. The environment variable TRM440_LOCAL_ADDRESSES
// (comma-separated, may be empty) replaces the list: it keeps discovery on test
// networks. The array and its texts are one allocation, null-terminated, released
// with one TCPFreeMemory call on the array.
int GetAllTCPHostAddresses(char ***addresses, int *count);
void TCPFreeMemory(void *memory);
