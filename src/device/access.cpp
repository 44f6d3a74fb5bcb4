// Access levels: the password prompt and the transformed code presented to the controller.
#include "device/access.h"

#include "device/commands.h"
#include "device/controller.h"
#include "device/messages.h"
#include "platform/profile.h"
#include "platform/site_config.h"
#include "platform/text.h"

#include <optional>
#include <string>

namespace {
constexpr size_t kPasswordLength = 4;
constexpr const char *kWrongPassword = "Password wrong for requested level!";

std::optional<uint32_t> transformConstant(const char *key)
{
    // A value above 32 bits is refused like a missing one. Cutting it would turn 0x100000001 into
    // 1 and send a wrong code without notice.
    const std::optional<unsigned long> value = SiteConfigNumber(key);
    if (!value || *value > 0xFFFFFFFFul)
        return std::nullopt;
    return uint32_t(*value);
}

// The answer's leading decimal digits as a number (32-bit, as the transform).
uint32_t leadingNumber(const std::string &answer)
{
    // "12a4" gives 12, and an answer without a leading digit gives 0. Unsigned arithmetic wraps
    // modulo 2^32 when up to 20 digits are typed.
    uint32_t number = 0;
    for (char c : answer) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + uint32_t(c - '0');
    }
    return number;
}

int currentLevel(Controller &controller)
{
    int level = 0;
    // A failed query counts as level 0, so the user is asked for the password instead of being let
    // through.
    return controller.Dive_GetUserLevel(level) == 0 ? level : 0;
}

// The link's front end asks the user.
std::string askPassword(Controller &controller, const char *prompt, bool &entered)
{
    const std::optional<std::string> answer = controller.link().report().password(prompt);
    entered = answer.has_value();
    return answer.value_or(std::string());
}

int setAdmin122(Controller &controller, int requested)
{
    bool entered = false;
    const std::string answer = askPassword(controller, requested == kLevelUser ? "User password:" : "Admin password:", entered);
    if (!entered) {
        Fehler(controller.link(), "No password entered");
        return 1;
    }
    if (CharacterCount(answer) != kPasswordLength) {
        Fehler(controller.link(), kWrongPassword);
        return 3;
    }
    int granted = requested;
    const int result = controller.Dive_SetPassword(leadingNumber(answer), granted);
    if (result == kPasswordNotConfigured)
        return 3;
    if (result != 0) {
        Fehler(controller.link(), kWrongPassword);
        return 3;
    }
    if (granted == kLevelDelayActive) {
        Fehler(controller.link(), "Password delay active!");
        return 2;
    }
    if (granted < requested) {
        Fehler(controller.link(), kWrongPassword);
        return 3;
    }
    return 0;
}

// Profile 1.15 presents whatever was typed (nothing, when cancelled) and only
// looks at the level it ends up with.
int setAdmin115(Controller &controller, int requested, int level)
{
    bool entered = false;
    const std::string answer = askPassword(controller, "Password:", entered);
    if (controller.Dive_SetPassword(leadingNumber(answer), level) == kPasswordNotConfigured)
        return 1;
    // 255 is the controller's password delay, never a granted level.
    if (level < requested || level == kLevelDelayActive) {
        Fehler(controller.link(), "Password wrong for requested level");
        return 1;
    }
    return 0;
}
}

int Controller::Dive_SetPassword(uint32_t code, int &level)
{
    const std::optional<uint32_t> multiplier = transformConstant("password/TransformMultiplier");
    const std::optional<uint32_t> addend = transformConstant("password/TransformAddend");
    if (!multiplier || !addend) {
        Fehler(link(), "Password transform missing in the site configuration!");
        return kPasswordNotConfigured;
    }
    const bool withLevel = !isProfile115();
    wire_.begin(kCmdSetPassword, withLevel ? 5 : 4);
    // Unsigned arithmetic keeps the low 32 bits. With a multiplier of 3 and an addend of 7, code
    // 1234 would go out as 3709.
    wire_.putU32(0, code * *multiplier + *addend);
    if (withLevel)
        wire_.putU8(4, uint32_t(level));
    if (wire_.talk() != 0)
        return 1;
    // level is overwritten only after this check, so the caller's value survives a failed exchange
    // or a malformed reply.
    if (!wire_.replyLength(1))
        return 3;
    level = wire_.getU8(0);
    return 0;
}

int Controller::Dive_SetAdmin(int requested)
{
    const int level = currentLevel(*this);
    // Levels include the lower ones, so a controller at admin (2) satisfies a request for user (1)
    // without a prompt.
    if (level >= requested)
        return 0;
    return isProfile115() ? setAdmin115(*this, requested, level) : setAdmin122(*this, requested);
}
