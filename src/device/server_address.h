#pragma once

#include <optional>
#include <string>

// Where a controller (or a gateway standing in for it) listens, as the user writes
// it: "NAME", "NAME:PORT", "[IPv6]:PORT" or a bare IPv6 address. A text without a
// port means defaultPort.
struct ServerAddress {
    std::string host;
    unsigned port = 0;
};

// Nothing when the text names no host or its port is not 1 to 65535.
std::optional<ServerAddress> parseServerAddress(const std::string &text, unsigned defaultPort);
