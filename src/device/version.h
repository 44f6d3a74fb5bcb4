#pragma once

#include <cstddef>

// Asks the controller for its identity, software, hardware and boot loader
// versions and its notice text, and writes them into text as
// "<identity> SV<software> HV<hardware> BV<boot loader>\n(c) <notice>",
// cut to fit size bytes including the terminator.
// 0 = all five answered; 2 = the identity request failed; 3 = a later request
// failed (text holds what was gathered so far).
int Dive_ReadVersion(char *text, size_t size);
