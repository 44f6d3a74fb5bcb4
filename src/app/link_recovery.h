#pragma once

// Recovery of a lost network link: when the controller stops answering the
// keep-alive or closes the connection, the user is offered to reconnect, and the
// program then connects again by itself as soon as the controller answers.

// Called on every tick of the main panel's timer, after the keep-alive.
void watchTcpLink(bool keepAliveFailed);

void resetLinkRecovery();
