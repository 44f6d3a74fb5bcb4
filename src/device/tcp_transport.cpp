/*
 * The TCP link lives in shared globals: tcpHandle is the connection, and tcpConnected tells
 * whether it is in use. Opening connects, raises the flag and then asks for the identity through
 * the shared protoMsg; without a good answer the flag and the connection are taken back.
 */
#include "device/tcp_transport.h"

#include "device/messages.h"
#include "link/link_state.h"
#include "link/proto.h"
#include "link/tcp_link.h"
#include "platform/runtime.h"
#include "platform/tcp.h"

#include <algorithm>

namespace {
constexpr int kMaxAttempts = 60;
constexpr unsigned kConnectTimeoutMs = 1000;
constexpr uint16_t kCmdIdentity = 1;

TcpServerAddress openedServer;

bool connectWithAttempts(const char *server, unsigned port, int attempts)
{
    SetWaitCursor(1);
    bool connected = false;
    for (int i = 0; i < attempts && !connected; ++i)
        connected = ConnectToTCPServerEx(&tcpHandle, port, server, ClientTCPCB, nullptr,
                                         kConnectTimeoutMs, 0) == 0;
    SetWaitCursor(0);
    return connected;
}

int askIdentity()
{
    protoMsg.dest = kNodeController;
    protoMsg.source = kNodePc;
    protoMsg.cmd = kCmdIdentity;
    protoMsg.len = 0;
    return protoTalk(protoMsg);
}
}

int Dive_InitTCP(const char *server, unsigned port, int attempts)
{
    if (!connectWithAttempts(server, port, std::clamp(attempts, 1, kMaxAttempts))) {
        Fehler("TRM Init\nTCP Connection to TRM440 failed!");
        return -1;
    }
    tcpConnected = 1;
    tcpClosedByPeer = 0;
    if (askIdentity() == 0) {
        // Stored only after the controller has answered, so a failed open leaves the address of
        // the last good one.
        openedServer = {server, port};
        return 0;
    }
    tcpConnected = 0;
    DisconnectFromTCPServer(tcpHandle);
    return -2;
}

// The reference is to the shared object: a later successful open changes what the holder sees.
const TcpServerAddress &Dive_TcpServer() { return openedServer; }

void Dive_CloseTCP()
{
    // The flag makes a second call do nothing, so the handle is not disconnected twice.
    if (tcpConnected == 1) {
        tcpConnected = 0;
        DisconnectFromTCPServer(tcpHandle);
    }
}
