#pragma once

#include <cstdint>

// Access levels of the controller: 1 user, 2 admin; a higher level includes the lower.
inline constexpr int kLevelUser = 1;
inline constexpr int kLevelAdmin = 2;
// Granted level in the reply to a password while the controller's delay after
// wrong passwords runs.
inline constexpr int kLevelDelayActive = 255;

// Dive_SetPassword: a transform constant is missing in the site configuration.
inline constexpr int kPasswordNotConfigured = 4;
