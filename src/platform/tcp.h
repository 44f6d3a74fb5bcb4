#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class QTcpSocket;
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
    // Reads up to size bytes straight from the connection; when none are there, waits
    // at most timeoutMs for them. Returns the number read (0 when none came in time)
    // or a negative TcpError (not connected; the end of the stream, or another read
    // failure).
    int ClientTCPRead(void *buffer, size_t size, unsigned timeoutMs);
    // Writes up to size bytes within timeoutMs; returns the number written (never 0)
    // or a negative TcpError.
    int ClientTCPWrite(const void *buffer, size_t size, unsigned timeoutMs);
    // Closes the connection; its notification routine is not called for it. Once the
    // routine has heard that the peer closed, the connection is closed the same way.
    int DisconnectFromTCPServer();
    // Lets this connection's pending notifications run without running any other
    // callback (no event loop): bytes that arrive (TCP_DATAREADY) and a peer that
    // closed (TCP_DISCONNECT, once). Bytes it still holds are announced again, so
    // nothing stays stranded when the routine's buffer was full. Waits at most 1 ms.
    // A call from inside the notification routine does nothing.
    int ProcessTCPEvents();
    bool connected() const;
    // Hands the connection to thread; call from the thread that uses it now.
    void moveToThread(QThread *thread);

private:
    void watch();
    void notify(int event);
    // Tells the routine that the peer closed, once, if the connection met that; not
    // while the routine or one of our own waits runs (they tell it when they return).
    void tellIfPeerClosed();
    // One read from the kernel: the bytes read, or kTCP_ReadFailed.
    int readNow(void *buffer, size_t size);
    // The socket's waitFor... calls, which may deliver its signals.
    bool waitForReadable(int timeoutMs);
    void socketSignalled(bool bytesArrived);

    QTcpSocket *socket_ = nullptr;
    TcpNotification notification_;
    bool disconnectReported_ = false;
    bool reading_ = false;     // ClientTCPRead is waiting: its bytes are not announced
    bool processing_ = false;  // ProcessTCPEvents is running
    int notifying_ = 0;        // the routine is running (it may disconnect)
    int waiting_ = 0;          // inside one of our own waits on the socket
    int signalling_ = 0;       // inside a handler of the socket's own signal
    long announced_ = 0;       // arrivals the socket signalled
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // expires with the client
};

// All IPv4 addresses of the PC's interfaces that are up (dotted decimal), loopback
// excluded, in interface order. The environment variable TRM440_LOCAL_ADDRESSES
// (comma-separated, may be empty) replaces the list: it keeps discovery on test
// networks. The array and its texts are one allocation, null-terminated, released
// with one TCPFreeMemory call on the array.
int GetAllTCPHostAddresses(char ***addresses, int *count);
void TCPFreeMemory(void *memory);
