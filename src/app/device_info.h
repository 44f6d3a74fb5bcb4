#pragma once

// The connection read-back: the controller's settings, version and factory record
// into the main window. 0 = success.
int ReadInfo(void);
