#pragma once

// Finding controllers on the local networks by UDP broadcast.

constexpr int kUdpMaxDevices = 50;
constexpr int kUdpTextSize = 22;

// The answers of one search: entry i of name and addr belong to the same controller.
struct UdpDeviceList {
    int count;
    char name[kUdpMaxDevices][kUdpTextSize];  // the answer's text, at most 20 characters
    char addr[kUdpMaxDevices][kUdpTextSize];  // dotted address the answer came from
};

// Closes the TCP link, then broadcasts "TR440" to port 4000 from each local address
// and collects the answers that arrive within 0.1 s. -1 when the PC has no network
// address; otherwise the status of the last UDP operation.
int Dive_SearchUdp(UdpDeviceList &list);
