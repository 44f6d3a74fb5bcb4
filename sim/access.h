#pragma once

#include "clock.h"

#include <cstdint>
#include <optional>
#include <string>

// The site values the controller's firmware shares with the program. A value
// that is missing switches off what it guards: no access level is granted
// without the transform, no factory unlock without the salt.
struct SimAccessConfig {
    std::optional<uint32_t> multiplier;
    std::optional<uint32_t> addend;
    std::optional<std::string> unlockSalt;   // exactly 4 characters, or absent

    // "password/TransformMultiplier", "password/TransformAddend", "factory/UnlockSalt".
    static SimAccessConfig fromSiteConfig();
};

// Reply to a password while the delay after wrong passwords runs.
inline constexpr uint8_t kSimPasswordDelayActive = 255;

// Access levels granted by passwords, the delay after repeated wrong ones, and
// the factory unlock handshake.
class SimAccess {
public:
    SimAccess(SimAccessConfig config, const std::string &userCode, const std::string &adminCode, int wrongBeforeDelay,
              double delaySeconds);

    int level() const { return level_; }
    // value: the transformed code as presented. A right code grants its level (the
    // administrator's includes the user's) whatever level the request names.
    // Returns the level now held, or kSimPasswordDelayActive.
    uint8_t presentPassword(uint32_t value, double now);
    // Clears the count of wrong passwords and any delay that runs.
    void clearPasswordDelay();

    // The unlock code is computed from the clock bytes the controller last reported.
    void noteClockReported(const SimClockBytes &bytes) { reportedClock_ = bytes; }
    bool unlockFactory(uint16_t code);
    bool factoryUnlocked() const { return factoryUnlocked_; }

    // A restart forgets the granted level, the unlock and the reported clock.
    void restart();

private:
    std::optional<uint32_t> transformed(const std::string &code) const;
    std::optional<uint16_t> expectedUnlockCode() const;

    const SimAccessConfig config_;
    const std::optional<uint32_t> userValue_;
    const std::optional<uint32_t> adminValue_;
    const int wrongBeforeDelay_;
    const double delaySeconds_;
    int level_ = 0;
    int wrongCount_ = 0;
    double delayUntil_ = -1;
    bool factoryUnlocked_ = false;
    std::optional<SimClockBytes> reportedClock_;
};
