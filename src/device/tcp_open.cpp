/*
 * Opens, remembers and closes the TCP link of a controller. Dive_InitTCP splits the address text,
 * connects with repeated attempts, hands the connected line to the Link and then asks for the
 * identity. Only an answer keeps the link open and records the server; silence closes it again.
 */
#include "device/tcp_open.h"

#include "device/controller.h"
#include "device/messages.h"
#include "device/server_address.h"
#include "link/link.h"
#include "link/proto.h"
#include "link/tcp_transport.h"
#include "platform/clock.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {
constexpr int kMaxAttempts = 60;
constexpr unsigned kConnectTimeoutMs = 1000;

// A refused connection fails at once; with a pause, each failed attempt but the
// last lasts at least that long, so the attempts span the time they stand for.
std::unique_ptr<TcpTransport> connectWithAttempts(const Link &link, const char *server, unsigned port, int attempts,
                                                  double pause)
{
    LinkReport &report = link.report();
    report.busy(true);
    auto line = std::make_unique<TcpTransport>();
    bool connected = false;
    // Cancelling is noticed between attempts, not during one. With pause 1.0, an attempt that
    // failed after 0.2 is followed by a wait of 0.8, and one that took 1.3 by none.
    for (int i = 0; i < attempts && !connected && !link.cancelled(); ++i) {
        const double began = Timer();
        connected = line->connect(server, port, kConnectTimeoutMs) == 0;
        if (!connected && i + 1 < attempts)
            link.pause(std::max(0.0, pause - (Timer() - began)));
    }
    report.busy(false);
    return connected ? std::move(line) : nullptr;
}

int askIdentity(const CommandWire &wire)
{
    wire.begin(kCmdReadIdentity, 0);
    return wire.talk();
}
}

int Controller::Dive_InitTCP(const char *server, unsigned port, int attempts, double pause)
{
    // "NAME:PORT" reaches a controller (or a gateway) on another port.
    const std::optional<ServerAddress> address = parseServerAddress(server ? server : "", port);
    // Stays null for an unusable address too, so that case ends in the same message and -1 as a
    // failed connection.
    std::unique_ptr<TcpTransport> line;
    if (address)
        line = connectWithAttempts(link(), address->host.c_str(), address->port, std::clamp(attempts, 1, kMaxAttempts), pause);
    if (!line) {
        Fehler(link(), "TRM Init\nTCP Connection to TRM440 failed!");
        return -1;
    }
    link().attach(std::move(line));
    link().clearClosedByPeer();
    if (askIdentity(wire_) == 0) {
        // The text is noted as it was passed in, not as the parsed host, so a port written inside
        // it survives and is parsed again on the next open. server is not null here, because an
        // empty text names no host.
        link().noteServer(server, port);
        return 0;
    }
    link().close();
    return -2;
}

TcpServerAddress Controller::Dive_TcpServer()
{
    if (link().server().empty())
        return {};
    return {link().server(), link().serverPort()};
}

void Controller::Dive_CloseTCP()
{
    // A serial link is left open.
    if (link().kind() == LinkKind::Tcp)
        link().close();
}
