#pragma once

#include <QHostAddress>

#include <cstddef>
#include <map>
#include <memory>

class QUdpSocket;

// UDP channels addressed by handle, read by polling (no notification routine);
// the handles are those of one UdpChannels, owned by whoever searches.
//
// A channel opened on a local address is bound to that address: it hears the
// datagrams sent to that address (not broadcasts), and another program may hold
// the same port on other addresses, or on every address when both sides allow
// sharing. Its datagrams leave through the interface that holds the address
// (IP_PKTINFO with that interface's index), so a broadcast to 255.255.255.255
// goes out there, with that address as source, even without a default route.
// SO_BROADCAST is set on every channel. A channel opened without an address is
// bound to every address and sent through the routing table.

enum UdpError {
    kUDP_NoError = 0,
    kUDP_InvalidChannel = -1,
    kUDP_NoSuchLocalAddress = -2,
    kUDP_CannotBind = -3,
    kUDP_WriteFailed = -4,
    kUDP_ReadFailed = -5,
    kUDP_TimedOut = -6,   // no datagram arrived in time
};

class UdpChannels {
public:
    UdpChannels();
    ~UdpChannels();
    UdpChannels(const UdpChannels &) = delete;
    UdpChannels &operator=(const UdpChannels &) = delete;

    // Opens a channel on localPort (0 = any free port) of localAddress (empty or null =
    // every address); exclusive forbids sharing the port with any other socket, else it
    // is shared with the sockets that allow it too. Returns 0 and the channel, or a
    // negative UdpError (the address is not one of this PC's, or the port is taken).
    int CreateUDPChannelConfig(unsigned localPort, const char *localAddress, int exclusive, unsigned *channel);
    // Sends one datagram (destAddress may be a broadcast address); returns 0 or a
    // negative UdpError.
    int UDPWrite(unsigned channel, unsigned destPort, const char *destAddress, const void *buffer, size_t size);
    // Reads one datagram of up to size bytes (the rest is dropped), waiting at most timeoutMs.
    // Returns the number of bytes read (0 for an empty datagram), kUDP_TimedOut when none
    // arrived in time, or another negative UdpError.
    // sourceAddress (at least 16 bytes) receives the sender's dotted IPv4 address when not null.
    int UDPRead(unsigned channel, void *buffer, size_t size, unsigned timeoutMs, unsigned *sourcePort,
                char *sourceAddress);
    int DisposeUDPChannel(unsigned channel);

private:
    struct Channel {
        std::unique_ptr<QUdpSocket> socket;
        QHostAddress localAddress;  // null = any
        int interfaceIndex = 0;     // interface holding localAddress
    };
    Channel *find(unsigned channel);

    unsigned nextChannel_ = 1;
    std::map<unsigned, Channel> channels_;
};
