#pragma once

#include <cstdint>

// Access levels of the controller: 1 user, 2 admin; a higher level includes the lower.
inline constexpr int kLevelUser = 1;
inline constexpr int kLevelAdmin = 2;
// Granted level in the reply to a password while the controller's delay after
// wrong passwords runs.
inline constexpr int kLevelDelayActive = 255;

// Presents a four-digit code to the controller. The code goes out transformed
// (code * multiplier + addend, 32-bit), with the constants of the site
// configuration ("password/TransformMultiplier", "password/TransformAddend").
// Profile 1.22 sends the requested level from level as well; profile 1.15 sends
// only the code. The granted level replaces level.
// 0 sent and answered; 1 exchange failed; 3 reply not 1 byte;
// kPasswordNotConfigured when a transform constant is missing (reported with an
// error box, nothing sent).
inline constexpr int kPasswordNotConfigured = 4;
int Dive_SetPassword(uint32_t code, int &level);

// Obtains at least the requested level from the controller, asking the user for
// the password when the current level is lower. 0 granted; 1 no password entered;
// 2 the controller's password delay is active; 3 wrong password. Profile 1.15:
// 0 granted, 1 refused. Every refusal has been reported with an error box.
int Dive_SetAdmin(int requested);
