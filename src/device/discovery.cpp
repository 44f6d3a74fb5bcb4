#include "device/discovery.h"

#include "device/messages.h"
#include "device/tcp_transport.h"
#include "platform/clock.h"
#include "platform/tcp.h"
#include "platform/udp.h"

#include <cstring>

namespace {
constexpr unsigned kDiscoveryPort = 4000;
constexpr char kBroadcastAddress[] = "255.255.255.255";
constexpr char kRequest[] = "TR440";
constexpr int kRequestSize = 5;
constexpr double kAnswerWait = 0.1;
constexpr int kAnswerMaxSize = 20;
constexpr unsigned kReadWaitMs = 1;

enum class Next { Continue, EndSearch };

// Stores every answer waiting on the channel, at most until the list is full.
void collectAnswers(unsigned channel, UdpDeviceList &list)
{
    char answer[kAnswerMaxSize];
    while (list.count < kUdpMaxDevices) {
        char source[kUdpTextSize] = {};
        const int status = UDPRead(channel, answer, sizeof answer, kReadWaitMs, nullptr, source);
        if (status <= 0)
            break;
        std::memcpy(list.name[list.count], answer, size_t(status));
        list.name[list.count][status] = '\0';
        std::strcpy(list.addr[list.count], source);
        ++list.count;
    }
}

Next searchFrom(const char *localAddress, UdpDeviceList &list, int &status)
{
    unsigned channel = 0;
    status = CreateUDPChannelConfig(kDiscoveryPort, localAddress, 1, &channel);
    if (status < 0) {
        Fehler("UDP open failed!");
        return Next::EndSearch;
    }
    status = UDPWrite(channel, kDiscoveryPort, kBroadcastAddress, kRequest, kRequestSize);
    if (status < 0) {
        Fehler("UDP write failed!");
        DisposeUDPChannel(channel);
        return Next::EndSearch;
    }
    Delay(kAnswerWait);
    // The first datagram is our own broadcast: the channel listens on the port it sent to.
    char own[kAnswerMaxSize];
    UDPRead(channel, own, sizeof own, kReadWaitMs, nullptr, nullptr);
    collectAnswers(channel, list);
    status = DisposeUDPChannel(channel);
    return list.count == kUdpMaxDevices ? Next::EndSearch : Next::Continue;
}
}

int Dive_SearchUdp(UdpDeviceList &list)
{
    Dive_CloseTCP();
    list.count = 0;
    char **addresses = nullptr;
    int addressCount = 0;
    if (GetAllTCPHostAddresses(&addresses, &addressCount) < 0 || addressCount == 0) {
        TCPFreeMemory(addresses);
        Fehler("No network ports found!");
        return -1;
    }
    int status = 0;
    for (int i = 0; i < addressCount; ++i)
        if (searchFrom(addresses[i], list, status) == Next::EndSearch)
            break;
    TCPFreeMemory(addresses);
    return status;
}
