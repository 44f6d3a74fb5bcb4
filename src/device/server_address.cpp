/*
 * Parsing branches on the first character and the number of colons: a leading bracket goes to
 * bracketed, exactly one colon splits name and port, and other non-empty text is taken whole as
 * the host with defaultPort. Neither the spelling of the host nor the range of defaultPort is
 * checked here.
 */
#include "device/server_address.h"

#include <algorithm>

namespace {
std::optional<unsigned> portNumber(const std::string &text)
{
    // At most five digits keep std::stoul far from overflow, and digits only rule out the signs
    // and leading spaces it would accept. "00080" passes as 80; "70000" gets through and fails the
    // range check.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long port = std::stoul(text);
    if (port < 1 || port > 65535)
        return std::nullopt;
    return unsigned(port);
}

std::optional<ServerAddress> bracketed(const std::string &text, unsigned defaultPort)
{
    // "[::1]:4000" gives close = 4, the host "::1" and the rest ":4000".
    const size_t close = text.find(']');
    if (close == std::string::npos || close == 1)
        return std::nullopt;
    ServerAddress address{text.substr(1, close - 1), defaultPort};
    const std::string rest = text.substr(close + 1);
    if (rest.empty())
        return address;
    if (rest.front() != ':')
        return std::nullopt;
    const std::optional<unsigned> port = portNumber(rest.substr(1));
    if (!port)
        return std::nullopt;
    address.port = *port;
    return address;
}
}

std::optional<ServerAddress> parseServerAddress(const std::string &text, unsigned defaultPort)
{
    if (text.empty())
        return std::nullopt;
    if (text.front() == '[')
        return bracketed(text, defaultPort);
    const size_t colon = text.find(':');
    // No colon: a name. Two or more: an IPv6 address without a port.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return ServerAddress{text, defaultPort};
    const std::optional<unsigned> port = portNumber(text.substr(colon + 1));
    if (colon == 0 || !port)
        return std::nullopt;
    return ServerAddress{text.substr(0, colon), *port};
}
