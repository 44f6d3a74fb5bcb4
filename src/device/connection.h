#pragma once

#include "device/tcp_open.h"

#include <cstddef>
#include <optional>
#include <string>

class Link;

// How the controller is reached: the choice stored under "ComMode", "ComPort"
// and "ServerName", given on a command line, or made in Communication settings.
struct LinkChoice {
    enum Kind { Tcp = 0, Serial = 1 };
    int kind = Tcp;       // "ComMode": 1 = RS-232, 0 = TCP
    int port = 0;         // "ComPort": serial port number (0 = search)
    std::string server;   // "ServerName": network name or address
    unsigned tcpPort = kControllerTcpPort;
};

// What the registry holds; complete is false when a value the kind needs could
// not be read (the defaults 0 / 0 / empty stand in for it). Nothing stored at
// all is a first start: incomplete, but no read failure.
struct StoredChoice {
    LinkChoice choice;
    bool complete = true;
    bool nothingStored = false;
};

// Opening, closing and re-opening one link, and keeping its choice in the
// registry: start-up, Communication settings, the firmware update and trmctl
// all go through here.
class Connection {
public:
    static constexpr int kSerialProbes = 5;     // identity probes of a port given by number
    static constexpr int kTcpAttempts = 5;      // connection attempts
    static constexpr int kReopenAttempts = 20;  // after the controller restarted
    static constexpr double kRestartPause = 1.0;
    // The stored server name is read into a buffer of this size, terminator included.
    static constexpr size_t kServerNameBuffer = 80;
    static constexpr const char *kOfflineSuffix = " - OFFLINE";

    explicit Connection(Link &link) : link_(link) {}

    static StoredChoice load();
    // The stored choice when it is complete.
    static std::optional<LinkChoice> stored();
    // The stored "ComPort", whatever the kind.
    static std::optional<int> storedPort();
    // Writes all three values; false when any write failed.
    static bool store(const LinkChoice &choice);
    // Writes the value of the choice's kind ("ComPort" or "ServerName"), then
    // "ComMode"; false when either write failed.
    static bool storeKind(const LinkChoice &choice);

    // Opens the chosen link: 0, or the nonzero result of Dive_InitRS232 / Dive_InitTCP.
    int open(const LinkChoice &choice);
    // Closes the link, of whichever kind it is.
    void close();
    // The link that is open now, as a choice (serial port, or the server it was opened to).
    LinkChoice current() const;
    // Opens again the link a restarting controller dropped: closes it, waits 1 s,
    // and opens it with 20 tries; the serial probes stay quiet.
    int reopen(const LinkChoice &choice);
    // After a failed open: tells "TRM_Init failed - OFFLINE mode" and makes sure
    // nothing counts as open.
    void enterOffline();

private:
    Link &link_;
};
