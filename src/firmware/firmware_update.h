#pragma once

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
int updateFirmware(int mode);
// 0 when the controller runs in target; -10 the stored link settings are missing;
// -3 the switch failed.
int switchMode(int target);

// The program checks that the registry holds its link settings before a switch;
// trmctl names its link on its command line and turns the check off.
void setUpdateRegistryCheck(bool on);

// Back to the start-up state: nothing loaded, registry check on (tests).
void resetFirmwareUpdate();
