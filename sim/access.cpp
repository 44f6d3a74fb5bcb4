/*
 * Grants access levels and the factory unlock by comparing what is presented with values worked
 * out here. The constructor transforms both codes once, and presentPassword() compares against the
 * results. The unlock depends on order: a clock reading must have been noted since the last
 * restart before unlockFactory() can succeed. Missing configuration leaves an empty optional,
 * which equals no number, so the comparison fails.
 */
#include "access.h"

#include "framing.h"
#include "platform/site_config.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kSaltLength = 4;
constexpr size_t kCodeDigits = 4;

std::optional<uint32_t> configWord(const char *key)
{
    const std::optional<unsigned long> value = SiteConfigNumber(key);
    if (!value || *value > 0xFFFFFFFFul)
        return std::nullopt;
    return uint32_t(*value);
}

std::optional<uint32_t> codeNumber(const std::string &code)
{
    // Exactly four digits, so stoul can neither throw nor overflow; "0042" gives 42.
    if (code.size() != kCodeDigits || !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return uint32_t(std::stoul(code));
}

} // namespace

SimAccessConfig SimAccessConfig::fromSiteConfig()
{
    SimAccessConfig config;
    config.multiplier = configWord("password/TransformMultiplier");
    config.addend = configWord("password/TransformAddend");
    const std::optional<std::string> salt = SiteConfigText("factory/UnlockSalt");
    if (salt && salt->size() == kSaltLength)
        config.unlockSalt = salt;
    return config;
}

// config_ is declared before the two values, so transformed() can already read it in these
// initialisers.
SimAccess::SimAccess(SimAccessConfig config, const std::string &userCode, const std::string &adminCode,
                     int wrongBeforeDelay, double delaySeconds)
    : config_(std::move(config)),
      userValue_(transformed(userCode)),
      adminValue_(transformed(adminCode)),
      wrongBeforeDelay_(std::max(1, wrongBeforeDelay)),
      delaySeconds_(delaySeconds)
{
}

// code × multiplier + addend in 32-bit arithmetic, as the program presents it.
std::optional<uint32_t> SimAccess::transformed(const std::string &code) const
{
    const std::optional<uint32_t> number = codeNumber(code);
    if (!number || !config_.multiplier || !config_.addend)
        return std::nullopt;
    return uint32_t(*number * *config_.multiplier + *config_.addend);
}

uint8_t SimAccess::presentPassword(uint32_t value, double now)
{
    // During the delay even a right code is refused, and attempts are not counted.
    if (now < delayUntil_)
        return kSimPasswordDelayActive;
    if (adminValue_ == value || userValue_ == value) {
        // max keeps level 2 when the user code follows the administrator's.
        level_ = std::max(level_, adminValue_ == value ? 2 : 1);
        wrongCount_ = 0;
        return uint8_t(level_);
    }
    // With a limit of 3, two wrong codes return the held level and the third starts the delay.
    if (++wrongCount_ < wrongBeforeDelay_)
        return uint8_t(level_);
    wrongCount_ = 0;
    delayUntil_ = now + delaySeconds_;
    return kSimPasswordDelayActive;
}

void SimAccess::clearPasswordDelay()
{
    wrongCount_ = 0;
    delayUntil_ = -1;
}

// CRC-16 of the frame checksum over the 6 clock bytes and the 4-character salt.
std::optional<uint16_t> SimAccess::expectedUnlockCode() const
{
    if (!config_.unlockSalt || !reportedClock_)
        return std::nullopt;
    uint8_t buffer[10];
    std::copy(reportedClock_->begin(), reportedClock_->end(), buffer);
    std::copy(config_.unlockSalt->begin(), config_.unlockSalt->end(), buffer + 6);
    return simCrc16(buffer, sizeof buffer);
}

bool SimAccess::unlockFactory(uint16_t code)
{
    // A wrong code also withdraws an earlier unlock.
    factoryUnlocked_ = expectedUnlockCode() == code;
    return factoryUnlocked_;
}

// The wrong count and a running delay outlast a restart.
void SimAccess::restart()
{
    level_ = 0;
    factoryUnlocked_ = false;
    reportedClock_.reset();
}
