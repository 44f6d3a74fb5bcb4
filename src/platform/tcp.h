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
// TCP_DISCONNECT when the peer closes the connection (never for our own disconnect).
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
    // Reads up to size bytes that are available, waiting at most timeoutMs for the first;
    // returns the number read (0 when none came in time) or a negative TcpError (not
    // connected, or the connection closed with nothing left to read).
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

    QTcpSocket *socket_ = nullptr;
    TcpNotification notification_;
    bool disconnectReported_ = false;
    bool reading_ = false;     // ClientTCPRead is waiting: its bytes are not announced
    bool processing_ = false;  // ProcessTCPEvents is running
    int notifying_ = 0;        // the routine is running (it may disconnect)
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // expires with the client
};

// All IPv4 addresses of the PC's interfaces that are up (dotted decimal), loopback
// excluded, in interface order. The environment variable TRM440_LOCAL_ADDRESSES
// (comma-separated, may be empty) replaces the list: it keeps discovery on test
// networks. The array and its texts are one allocation, null-terminated, released
// with one TCPFreeMemory call on the array.
int GetAllTCPHostAddresses(char ***addresses, int *count);
void TCPFreeMemory(void *memory);
