#pragma once

#include <cstddef>

// UDP channels addressed by handle, read by polling.

enum { UDP_ANY_LOCAL_PORT = 0 };

using udpFuncPtr = int (*)(unsigned channel, int event, int error, void *callbackData);

// Opens a channel on localPort of localAddress (empty or null = all addresses);
// exclusive forbids sharing the port. Sending a broadcast from the channel goes out
// through localAddress's interface, and the channel receives its own broadcast
// like any other datagram to its port. Returns 0 and the channel, or a negative error.
int CreateUDPChannelConfig(unsigned localPort, const char *localAddress, int exclusive,
                           udpFuncPtr callback, void *callbackData, unsigned *channel);
// Sends one datagram; returns 0 or a negative error.
int UDPWrite(unsigned channel, unsigned destPort, const char *destAddress, const void *buffer,
             size_t size);
// Reads one datagram of up to size bytes (the rest is dropped), waiting at most timeoutMs.
// Returns the number of bytes read, 0 when none arrived in time, or a negative error.
// sourceAddress (16 bytes) receives the sender's dotted address when not null.
int UDPRead(unsigned channel, void *buffer, size_t size, unsigned timeoutMs, unsigned *sourcePort,
            char *sourceAddress);
int DisposeUDPChannel(unsigned channel);
