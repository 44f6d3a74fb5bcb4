#pragma once

#include "link/link_report.h"

// Getting a lost link back by itself. A failed exchange asks the program's exit
// question as ever; when the user answers No and the controller of an open link
// simply stopped answering (switched off, cable or adapter pulled), the program
// waits for it: the link is closed, the title says so, and a probe on a thread of
// its own tries the same link at most once a second. Once the controller answers
// there, the link is opened again here, read back, and the view that polled polls
// again. A controller that closed the TCP connection itself may be serving another
// program: it is not taken back; the Messages box says so.

// The program's start-up: from now on a lost link is waited for.
void startWatchingTheLink();

// The user answered No to the exit question of this failed exchange.
void exitQuestionDeclined(const ExchangeFailure &failure);
// While waiting the link is closed on purpose, and once the exit question after
// the controller's own close was answered the link stays closed until the user
// connects again: a failure for want of it is no news then.
bool linkFailuresAreNoNews();
// The link is closed until the controller that went away answers again.
bool waitingForTheController();
// The controller closed the TCP connection: told in the Messages box.
void noteConnectionClosedByController();

// Called on every tick of the main panel's timer: notes the stable name of a
// serial link's adapter, and opens the link again once the probe was answered.
void watchLink();

// The user chose another way (Connect or Disconnect in Communication settings),
// or the program ends: the wait ends.
void endLinkRecovery();

void resetLinkRecovery();
