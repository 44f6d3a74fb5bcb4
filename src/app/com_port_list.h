#pragma once

// Fills the list control with "COM<n>" items (value n) for the serial ports that can
// be opened, or a single "not found" item (value 0); returns the number of ports listed.
int buildComPortList(int panel, int control);
