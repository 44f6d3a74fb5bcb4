#pragma once

#include "device/connection.h"

#include <optional>
#include <string>

// Replacing or verifying the controller's application firmware through its boot
// loader: the file is loaded into the flash image, the controller switched into
// its boot loader, the flash window erased and programmed (or only compared) in
// 256-byte blocks, and the controller switched back. Every step reports through
// UpdateMeldung / UpdateFehler and the update view.

enum UpdateMode { kUpdateWrite = 0, kUpdateVerify = 1 };
enum SwitchTarget { kToBootLoader = 0, kToApplication = 1 };

// Loads path into the flash image. 0; -1 empty path; -2 cannot be opened; 1000
// neither format; or the reader's code (1, -1 .. -4).
int readHexFile(const std::string &path);
// 0; -1 nothing loaded; -2 the switch into the boot loader failed; -13 an erase
// failed; -4 a write or verify failed (the controller stays in its boot loader);
// or the result of the switch back.
// choice: the link settings the front end keeps (the program's stored ones,
// trmctl's command line); without them no switch is tried.
int updateFirmware(int mode, const std::optional<LinkChoice> &choice);
// 0 when the controller runs in target; -10 no link settings; -3 the switch failed.
// A restart of the controller drops the link: the link open when the switch
// began is opened again (Connection::reopen).
int switchMode(int target, const std::optional<LinkChoice> &choice);

// Back to the start-up state: nothing loaded (tests).
void resetFirmwareUpdate();
