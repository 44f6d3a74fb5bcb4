#pragma once

#include <cstdint>

// The TCP side of the link: the receive buffer that the notification routine
// fills and the frame receiver empties.
constexpr int kTcpRxBufSize = 5000;

extern unsigned tcpHandle;
extern uint8_t tcpRxBuf[kTcpRxBufSize];
extern int tcpRxCount;  // bytes held in tcpRxBuf, 0..4999
extern int tcpRxError;  // read error not yet passed on; 0 when none

// Notification routine of the controller connection.
int ClientTCPCB(unsigned handle, int event, int error, void *callbackData);

// Sends all bytes; 0 or the platform's negative error.
int Dive_SendTCP(const void *bytes, int count);
// Takes exactly count bytes from the front of the buffer, waiting up to 0.1 s.
// 0 on success; -1 when count exceeds 5000; a pending read error; or
// tcpRxCount + 1 when the bytes did not arrive in time (the buffer is left as it is).
int Dive_ReadTCP(void *destination, int &count);
// Drops the buffered bytes; returns how many there were.
int Dive_FlushTCP();
int Dive_RxNumTCP();

void resetTcpLink();
