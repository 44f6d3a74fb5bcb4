#pragma once

// Program-wide state of the controller link.
extern int rs232Port;       // number of the open serial port; 0 = no serial link
extern int tcpConnected;    // 1 while the TCP link is up
extern int comSilent;       // while nonzero, failed exchanges and Fehler stay quiet
extern double lastTalkTime; // Timer() of the last successful exchange
extern int talkErrorOpen;   // 1 while the exit confirmation is on screen
extern int tcpClosedByPeer; // 1 once the controller closed the TCP link, until someone takes note

inline bool linkOpen() { return rs232Port != 0 || tcpConnected == 1; }

// Back to the state at program start (tests).
void resetLinkState();
