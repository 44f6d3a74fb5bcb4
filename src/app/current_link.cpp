#include "app/current_link.h"

#include "app/status_line.h"
#include "device/messages.h"

namespace {
thread_local Link threadLink;
thread_local Link *standIn = nullptr;
}

Link &currentLink() { return standIn ? *standIn : threadLink; }

LinkStandIn::LinkStandIn(Link &link) : previous_(standIn) { standIn = &link; }

LinkStandIn::~LinkStandIn() { standIn = previous_; }

int rs232Port()
{
    const Transport *line = currentLink().active();
    return line ? line->serialPort() : 0;
}

int tcpConnected() { return currentLink().kind() == LinkKind::Tcp ? 1 : 0; }

double lastTalkTime() { return currentLink().lastTalkTime(); }

void resetLinkState() { currentLink().reset(); }

void MELDUNG(const std::string &title, const std::string &text) { MELDUNG(currentLink(), title, text); }

void Fehler(const std::string &text) { Fehler(currentLink(), text); }

void Hinweis(const std::string &text) { Hinweis(currentLink(), text); }

void Warnung(const std::string &text) { Warnung(currentLink(), text); }

int Dive_SearchUdp(UdpDeviceList &list) { return Dive_SearchUdp(currentLink(), list); }

int Dive_ReadSystemState(int &state)
{
    const int result = Controller(currentLink()).Dive_ReadSystemState(state);
    if (result == 0)
        noteControllerState(state);
    return result;
}
