#include "app/typed_input.h"

#include "app/com_settings.h"
#include "app/current_link.h"
#include "device/connection.h"
#include "device/time_texts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {
// The limit in the text is kLongestTimeText written out: 596523 * 3600 + 14 * 60 + 7 = 2147483647.
// Change both together.
constexpr char kTimeForms[] =
    "Type hours, minutes and seconds as hh:mm:ss (for example 01:30:00) or as 1h 30m 5s, up to 596523:14:07.";

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// Up to three decimals, without trailing zeros; '.' in any locale.
std::string mbarText(double mbar)
{
    char text[400];  // the largest double has 309 digits
    // to_chars writes no terminating zero, so the string is built from the returned end.
    const auto end = std::to_chars(text, text + sizeof text, mbar, std::chars_format::fixed, 3).ptr;
    std::string shown(text, end);
    // The fixed decimal point stops the trimming: 900.000 becomes "900." and then "900", while
    // 950.500 becomes "950.5".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
}
}

std::optional<std::string> timeTextProblem(const std::string &field, const std::string &text)
{
    // A negative result stands for text that cannot be read; 0 and the limit itself are accepted.
    const double seconds = HMStextToSeconds(text.c_str());
    if (seconds < 0)
        return field + ": " + quoted(text) + " is not a time.\n" + kTimeForms;
    if (seconds > kLongestTimeText)
        return field + ": " + quoted(text) + " is longer than the controller keeps.\n" + kTimeForms;
    return std::nullopt;
}

std::optional<std::string> pressureProblem(const std::string &field, double mbar, double minimum, double maximum)
{
    // Both limits are inclusive. NaN and infinity are refused whatever the limits are.
    if (std::isfinite(mbar) && mbar >= minimum && mbar <= maximum)
        return std::nullopt;
    return field + ": " + mbarText(mbar) + " mbar is outside " + mbarText(minimum) + " to " + mbarText(maximum) +
           " mbar.";
}

std::optional<std::string> serverNameProblem(const std::string &server)
{
    if (server.empty())
        return std::string("IP / Name: no controller is chosen.\n"
                           "Type the controller's network name or address, or press Search and pick one.");
    // Tested before the blanks, so that the search's own text gets its own message.
    if (server == kNothingFound)
        return std::string("IP / Name: the search found no controller to connect to.\n"
                           "Type the controller's network name or address, or search again.");
    const bool blank = std::any_of(server.begin(), server.end(), [](char c) {
        // isspace and iscntrl need a non-negative value; a plain char beyond ASCII may be
        // negative.
        const auto byte = static_cast<unsigned char>(c);
        return std::isspace(byte) || std::iscntrl(byte);
    });
    if (blank)
        return "IP / Name: " + quoted(server) + " is no network name or address: it holds a blank.";
    // One place of the buffer stays free for the terminating zero.
    if (server.size() >= Connection::kServerNameBuffer)
        return "IP / Name: " + quoted(server) + " is too long: at most " +
               std::to_string(Connection::kServerNameBuffer - 1) + " characters.";
    return std::nullopt;
}
