#include "device/discovery.h"

#include "device/controller.h"
#include "device/messages.h"
#include "device/tcp_open.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/tcp.h"
#include "platform/udp.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr unsigned kDiscoveryPort = 4000;
constexpr char kBroadcastAddress[] = "255.255.255.255";
constexpr char kRequest[] = "TR440";
constexpr int kRequestSize = 5;
constexpr double kAnswerWait = 0.1;
constexpr int kAnswerMaxSize = 20;
constexpr unsigned kReadWaitMs = 1;
constexpr double kCollectLongest = 1.0;   // seconds of reading what has arrived
constexpr size_t kSearchAddressesBuffer = 1024;

enum class Next { Continue, EndSearch };

// A search request, our own or another PC's, heard on the shared port.
bool isRequest(const char *datagram, int size)
{
    return size == kRequestSize && std::memcmp(datagram, kRequest, kRequestSize) == 0;
}

// Stores every answer waiting on the channel, at most until the list is full; an
// empty or garbled datagram, which any host can send, ends nothing. A flood of them
// ends the collection when its time is up.
void collectAnswers(UdpChannels &udp, unsigned channel, UdpDeviceList &list)
{
    char answer[kAnswerMaxSize];
    const double end = Timer() + kCollectLongest;
    while (list.count < kUdpMaxDevices && Timer() < end) {
        char source[kUdpTextSize] = {};
        const int status = udp.UDPRead(channel, answer, sizeof answer, kReadWaitMs, nullptr, source);
        if (status < 0)
            break;
        if (isRequest(answer, status))
            continue;
        if (!looksLikeName(answer, status)) {
            ++list.dropped;
            continue;
        }
        std::memcpy(list.name[list.count], answer, size_t(status));
        list.name[list.count][status] = '\0';
        std::strcpy(list.addr[list.count], source);
        ++list.count;
    }
}

// The channel shares port 4000 of its address with whoever else holds it, and hears
// the answers sent to that address.
Next searchFrom(Link &link, UdpChannels &udp, const char *localAddress, UdpDeviceList &list, int &status)
{
    unsigned channel = 0;
    status = udp.CreateUDPChannelConfig(kDiscoveryPort, localAddress, 0, &channel);
    if (status < 0) {
        Fehler(link, "UDP open failed!");
        return Next::EndSearch;
    }
    status = udp.UDPWrite(channel, kDiscoveryPort, kBroadcastAddress, kRequest, kRequestSize);
    if (status < 0) {
        Fehler(link, "UDP write failed!");
        udp.DisposeUDPChannel(channel);
        return Next::EndSearch;
    }
    Delay(kAnswerWait);
    collectAnswers(udp, channel, list);
    status = udp.DisposeUDPChannel(channel);
    return list.count == kUdpMaxDevices ? Next::EndSearch : Next::Continue;
}

// The addresses the user asked the search to ask directly ("SearchAddresses",
// separated by blanks, commas or semicolons).
std::vector<std::string> searchAddresses()
{
    std::string text;
    if (RegReadString(REGKEY_HKCU, kAppRegistryKey, "SearchAddresses", text, kSearchAddressesBuffer) != 0)
        return {};
    for (char &c : text)
        if (c == ',' || c == ';')
            c = ' ';
    std::istringstream words(text);
    std::vector<std::string> addresses;
    for (std::string address; words >> address;)
        addresses.push_back(address);
    return addresses;
}

// Asks each address directly, from a port of its own: a controller on this PC's
// loopback never hears a broadcast, and its port 4000 may be the one it listens on.
void searchDirectly(Link &link, UdpChannels &udp, const std::vector<std::string> &addresses, UdpDeviceList &list, int &status)
{
    unsigned channel = 0;
    status = udp.CreateUDPChannelConfig(0, nullptr, 0, &channel);
    if (status < 0) {
        Fehler(link, "UDP open failed!");
        return;
    }
    for (const std::string &address : addresses) {
        status = udp.UDPWrite(channel, kDiscoveryPort, address.c_str(), kRequest, kRequestSize);
        if (status < 0) {
            Fehler(link, "UDP write failed!");
            udp.DisposeUDPChannel(channel);
            return;
        }
    }
    Delay(kAnswerWait);
    collectAnswers(udp, channel, list);
    status = udp.DisposeUDPChannel(channel);
}
}

bool looksLikeName(const char *answer, int size)
{
    while (size > 0 && answer[size - 1] == '\0')
        --size;
    if (size <= 0 || size > kAnswerMaxSize)
        return false;
    bool printed = false;
    for (int i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(answer[i]);
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
            return false;
        printed = printed || byte != ' ';
    }
    return printed;
}

int Dive_SearchUdp(Link &link, UdpDeviceList &list)
{
    Controller(link).Dive_CloseTCP();
    list.count = 0;
    list.dropped = 0;
    const std::vector<std::string> direct = searchAddresses();
    char **addresses = nullptr;
    int addressCount = 0;
    if (GetAllTCPHostAddresses(&addresses, &addressCount) < 0)
        addressCount = 0;
    if (addressCount == 0 && direct.empty()) {
        TCPFreeMemory(addresses);
        Fehler(link, "No network ports found!");
        return -1;
    }
    UdpChannels udp;
    int status = 0;
    Next next = Next::Continue;
    for (int i = 0; i < addressCount && next == Next::Continue; ++i)
        next = searchFrom(link, udp, addresses[i], list, status);
    TCPFreeMemory(addresses);
    if (next == Next::Continue && !direct.empty())
        searchDirectly(link, udp, direct, list, status);
    return status;
}

int Dive_SearchUdpFrom(Link &link, const std::vector<std::string> &localAddresses, UdpDeviceList &list)
{
    list.count = 0;
    UdpChannels udp;
    int status = 0;
    for (const std::string &address : localAddresses)
        if (searchFrom(link, udp, address.c_str(), list, status) == Next::EndSearch)
            break;
    return status;
}
