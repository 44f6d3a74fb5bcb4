#pragma once

#include <cstddef>

// TCP client connections addressed by handle, with a notification routine that
// runs on the user-interface thread while events are processed: inside the
// event loop, or inside ProcessTCPEvents during a blocking exchange.
// Connections belong to the thread that made them: a handle is valid in that
// thread only, and each thread processes the events of its own.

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

using tcpFuncPtr = int (*)(unsigned handle, int event, int error, void *callbackData);

// Connects to server:port within timeoutMs; on success stores the handle and returns 0.
// The notification routine is called with TCP_DATAREADY when bytes arrive and with
// TCP_DISCONNECT when the peer closes the connection (never for our own disconnect);
// the handle is released once the routine has returned from that notification.
// Connections set the low-delay option.
int ConnectToTCPServerEx(unsigned *handle, unsigned port, const char *server, tcpFuncPtr callback,
                         void *callbackData, unsigned timeoutMs, int loopbackOption);
// Reads up to size bytes that are available, waiting at most timeoutMs for the first;
// returns the number read (0 when none came in time) or a negative TcpError
// (invalid handle, or the connection closed with nothing left to read).
int ClientTCPRead(unsigned handle, void *buffer, size_t size, unsigned timeoutMs);
// Writes up to size bytes within timeoutMs; returns the number written (never 0)
// or a negative TcpError.
int ClientTCPWrite(unsigned handle, const void *buffer, size_t size, unsigned timeoutMs);
// Closes the connection; its notification routine is not called for it.
int DisconnectFromTCPServer(unsigned handle);
// Lets pending network notifications run without running any other callback
// (no event loop): bytes that arrive (TCP_DATAREADY) and a peer that closed
// (TCP_DISCONNECT, once). Bytes a connection still holds are announced again, so
// nothing stays stranded when the routine's buffer was full. Waits at most 1 ms.
// A call from inside a notification routine does nothing.
int ProcessTCPEvents();

// All IPv4 addresses of the PC's interfaces that are up (dotted decimal), loopback
// excluded, in interface order. The environment variable TRM440_LOCAL_ADDRESSES
// (comma-separated, may be empty) replaces the list: it keeps discovery on test
// networks. The array and its texts are one allocation, null-terminated, released
// with one TCPFreeMemory call on the array.
int GetAllTCPHostAddresses(char ***addresses, int *count);
void TCPFreeMemory(void *memory);

// Closes every connection without notifications (tests start afresh).
void resetTcpConnections();
