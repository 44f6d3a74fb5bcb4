#pragma once

#include <cstddef>

// UDP channels addressed by handle, read by polling (no notification routine).
//
// Discovery broadcasts from a channel opened on one local address and then
// reads the answers on the same channel, expecting its own broadcast among
// them. On Linux a socket bound to a unicast address never receives a
// broadcast, and a socket bound to 0.0.0.0 cannot send one without a default
// route. So a channel binds its port on every address (0.0.0.0) and sends each
// datagram through the interface that holds its local address (IP_PKTINFO with
// that interface's index): the datagram leaves there with that interface's
// address as source, and the kernel loops a broadcast back to the local sockets
// of its port, so the channel hears its own broadcast first. SO_BROADCAST is set
// on every channel. (With several addresses on one interface the source is the
// interface's primary address; answers still reach the channel, which listens
// on all addresses.)

enum UdpError {
    kUDP_NoError = 0,
    kUDP_InvalidChannel = -1,
    kUDP_NoSuchLocalAddress = -2,
    kUDP_CannotBind = -3,
    kUDP_WriteFailed = -4,
    kUDP_ReadFailed = -5,
};

// Opens a channel on localPort for localAddress (empty or null = any address);
// exclusive forbids sharing the port with any other socket. Returns 0 and the
// channel, or a negative UdpError (the address is not one of this PC's, or the
// port is taken).
int CreateUDPChannelConfig(unsigned localPort, const char *localAddress, int exclusive,
                           unsigned *channel);
// Sends one datagram (destAddress may be a broadcast address); returns 0 or a
// negative UdpError.
int UDPWrite(unsigned channel, unsigned destPort, const char *destAddress, const void *buffer,
             size_t size);
// Reads one datagram of up to size bytes (the rest is dropped), waiting at most timeoutMs.
// Returns the number of bytes read, 0 when none arrived in time, or a negative UdpError.
// sourceAddress (at least 16 bytes) receives the sender's dotted IPv4 address when not null.
int UDPRead(unsigned channel, void *buffer, size_t size, unsigned timeoutMs, unsigned *sourcePort,
            char *sourceAddress);
int DisposeUDPChannel(unsigned channel);

// Disposes of every channel (tests start afresh).
void resetUdpChannels();
