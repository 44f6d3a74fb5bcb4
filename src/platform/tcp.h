#pragma once

#include <cstddef>

// TCP client connections addressed by handle, with a notification routine that
// runs on the user-interface thread while events are processed: inside the
// event loop, or inside ProcessTCPEvents during a blocking exchange.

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
// TCP_DISCONNECT when the peer closes the connection (never for our own disconnect).
// Connections set the low-delay option.
int ConnectToTCPServerEx(unsigned *handle, unsigned port, const char *server, tcpFuncPtr callback,
                         void *callbackData, unsigned timeoutMs, int loopbackOption);
// Reads up to size bytes that are available, waiting at most timeoutMs for the first;
// returns the number read or a negative TcpError.
int ClientTCPRead(unsigned handle, void *buffer, size_t size, unsigned timeoutMs);
// Writes up to size bytes within timeoutMs; returns the number written or a negative TcpError.
int ClientTCPWrite(unsigned handle, const void *buffer, size_t size, unsigned timeoutMs);
int DisconnectFromTCPServer(unsigned handle);
// Lets pending network notifications run without running any other callback.
int ProcessTCPEvents();

// All IPv4 addresses of this PC (dotted decimal), loopback excluded. The list is
// allocated here and released with TCPFreeMemory (the array and each entry).
// The environment variable TRM440_LOCAL_ADDRESSES (comma-separated) replaces it.
int GetAllTCPHostAddresses(char ***addresses, int *count);
void TCPFreeMemory(void *memory);
