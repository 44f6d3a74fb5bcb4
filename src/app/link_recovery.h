#pragma once

#include "link/link_report.h"

// Recovery of a lost link (network or serial), as one sequence of boxes: whatever the
// program shows about the failure itself comes first (the view's own error, the
// note that the server closed the connection), then one question on the next tick
// of the main panel's timer: reconnect as soon as the controller answers again?
// Yes: the link is closed and connected again by itself, and nothing more is
// asked while it waits. No: the program goes on as before, with its exit question
// for a failed exchange.

// The program's start-up: from now on a lost link is handled here.
void startWatchingTheLink();

// A failed exchange is reported: true when the decision is left to the next tick
// (the controller did not answer over a link that can be opened again, or a
// reconnect is already pending), false when the exit question is to be asked now.
bool takeOverExchangeFailure(const ExchangeFailure &failure);

// Called on every tick of the main panel's timer, after the keep-alive.
void watchLink();

// The user chose another way (Connect or Disconnect in Communication settings):
// a pending reconnect ends.
void endLinkRecovery();

void resetLinkRecovery();
