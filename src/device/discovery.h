#pragma once

#include <string>
#include <vector>

class Link;

// Finding controllers on the local networks by UDP broadcast.

constexpr int kUdpMaxDevices = 50;
constexpr int kUdpTextSize = 22;

// The answers of one search: entry i of name and addr belong to the same controller.
struct UdpDeviceList {
    int count;
    char name[kUdpMaxDevices][kUdpTextSize];  // the answer's text, at most 20 characters
    char addr[kUdpMaxDevices][kUdpTextSize];  // dotted address the answer came from
    int dropped;                              // answers that were empty or no name
};

// Whether an answer is a controller's name: 1 to 20 bytes of Latin-1 text without a
// control character (trailing NUL bytes, a C string's end, do not count), not blanks only.
bool looksLikeName(const char *answer, int size);

// Closes the TCP link, then broadcasts "TR440" to port 4000 from port 4000 of each
// local address and collects the answers that arrive there within 0.1 s; the port
// is shared, so a simulator or another copy of the program holding it does not stop
// the search. Then it asks the addresses of the setting "SearchAddresses" (under the
// program's settings key; for example "127.0.0.1" for a simulator on this PC)
// directly, from a port of its own, and collects their answers. Search requests
// heard on the port are not answers; answers that are empty or no name are dropped
// and counted (dropped), and the collection goes on. -1 when the PC has no network address and no
// address is to be asked; otherwise the status of the last UDP operation.
// Failures are told on link, whose TCP line is the one closed.
int Dive_SearchUdp(Link &link, UdpDeviceList &list);

// Broadcasts from each of the local addresses given, and from no other, as the
// search does from every local address; the answers of all of them. Failures are
// told on link; the status of the last UDP operation.
int Dive_SearchUdpFrom(Link &link, const std::vector<std::string> &localAddresses, UdpDeviceList &list);
