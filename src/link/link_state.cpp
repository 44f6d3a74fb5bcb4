/*
 * Holds the link's state in plain globals without a lock and resets them together with the TCP
 * side.
 */
#include "link/link_state.h"

#include "link/tcp_link.h"

int rs232Port = 0;
int tcpConnected = 0;
int comSilent = 0;
double lastTalkTime = 0;
int talkErrorOpen = 0;
int tcpClosedByPeer = 0;

void resetLinkState()
{
    rs232Port = 0;
    tcpConnected = 0;
    comSilent = 0;
    lastTalkTime = 0;
    talkErrorOpen = 0;
    tcpClosedByPeer = 0;
    resetTcpLink();
}
