/*
 * Converts typed durations to seconds and back, and compares floats against a tolerance.
 * parseTimeText normalises the text, refuses foreign characters and picks one of three readings:
 * colons, unit letters or plain seconds. All three take their numbers from valueAt and add them up
 * in totalSeconds. Parts have no upper limit of their own, so "90:00" is 5400 seconds.
 */
#include "device/time_texts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>

namespace {
constexpr double kInvalid = -1;
constexpr std::string_view kAllowed = ": HMS0123456789";

// The integer at pos: leading spaces skipped, digits up to the first non-digit,
// none give 0. Saturates instead of overflowing on absurdly long digit runs.
long long valueAt(std::string_view text, size_t pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    long long value = 0;
    // The cap applies after each digit, so value * 10 stays far inside long long however long the
    // run is.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min<long long>(value * 10 + (text[pos] - '0'), INT_MAX);
    return value;
}

double totalSeconds(long long hours, long long minutes, long long seconds)
{
    return double(hours) * 3600 + double(minutes) * 60 + double(seconds);
}

long long position(std::string_view text, char letter)
{
    const size_t at = text.find(letter);
    return at == std::string_view::npos ? -1 : (long long)at;
}

// Needs at least one colon and works from the right: "1:02:03" gives 3 seconds, then 2 minutes,
// then 1 hour, 3723 in total. An empty part counts as 0, so ":30" is 30 and "5:" is 300.
double colonForm(std::string_view text)
{
    if (text.find_first_of("HMS") != std::string_view::npos)
        return kInvalid;
    if (std::count(text.begin(), text.end(), ':') > 2)
        return kInvalid;
    size_t colon = text.rfind(':');
    const long long seconds = valueAt(text, colon + 1);
    text = text.substr(0, colon);
    long long hours = 0, minutes = 0;
    colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        minutes = valueAt(text, colon + 1);
        text = text.substr(0, colon);
        if (!text.empty())
            hours = valueAt(text, 0);
    } else if (!text.empty()) {
        minutes = valueAt(text, 0);
    }
    return totalSeconds(hours, minutes, seconds);
}

// Each letter found moves pos past itself, and the next number is read from there: "1H 30M 5S"
// gives 5405.
double letterForm(std::string_view text)
{
    for (char letter : {'H', 'M', 'S'})
        if (std::count(text.begin(), text.end(), letter) > 1)
            return kInvalid;
    const long long pH = position(text, 'H'), pM = position(text, 'M'), pS = position(text, 'S');
    const long long length = (long long)text.size();
    long long hours = 0, minutes = 0, seconds = 0, pos;
    if (pH > 0) {
        hours = valueAt(text, 0);
        pos = pH + 1;
        if (pos >= length)
            return totalSeconds(hours, 0, 0);
    } else {
        pos = pH == 0 ? 1 : 0;
    }
    if (pM > 0) {
        minutes = valueAt(text, size_t(pos));
        pos = pM + 1;
    }
    // A number left over without a letter counts as seconds, so "1H 30" is 3630. After "30M"
    // nothing is left and seconds stay 0.
    if (pS > 0 || pos < length)
        seconds = valueAt(text, size_t(pos));
    return totalSeconds(hours, minutes, seconds);
}

double parseTimeText(std::string text)
{
    // Must run before the character check, whose set holds only capitals and the colon. "1.30"
    // becomes "1:30", which is 90 seconds.
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c == '.')
            c = ':';
    }
    if (text.find_first_not_of(kAllowed) != std::string::npos)
        return kInvalid;
    // Colons are looked for first, so a mix such as "1H:30" reaches colonForm and is refused
    // there.
    if (text.find(':') != std::string::npos)
        return colonForm(text);
    if (text.find_first_of("HMS") != std::string::npos)
        return letterForm(text);
    return totalSeconds(0, 0, valueAt(text, 0));
}
}

double HMStextToSeconds(const char *text)
{
    if (text == nullptr)
        return kInvalid;
    try {
        return parseTimeText(text);
    } catch (const std::bad_alloc &) {
        return kInvalid;
    }
}

std::string secToHMSstring(int64_t seconds, bool compact)
{
    const char *sign = seconds < 0 ? "-" : "";
    // Negated as unsigned: the smallest 64-bit value has no positive counterpart.
    const unsigned long long value = seconds < 0 ? 0ull - (unsigned long long)seconds : (unsigned long long)seconds;
    const unsigned long long hours = value / 3600;
    const unsigned long long minutes = value % 3600 / 60;
    const unsigned long long rest = value % 60;
    // Large enough for any input: the hours of a 64-bit count take at most 16 digits.
    char out[64];
    if (!compact) {
        std::snprintf(out, sizeof out, "%s%02llu:%02llu:%02llu", sign, hours, minutes, rest);
        return out;
    }
    std::string text = sign;
    // Zero parts are dropped, so 3605 becomes "1h 5s" and a compact 0 gives an empty text.
    auto append = [&text](unsigned long long part, char unit) {
        if (part == 0)
            return;
        if (!text.empty())
            text += ' ';
        text += std::to_string(part);
        text += unit;
    };
    append(hours, 'h');
    append(minutes, 'm');
    append(rest, 's');
    return text;
}

bool isFloatNear(float a, float b, float tolerance)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    // A difference of exactly tolerance gives false.
    return std::fabs(a - b) > tolerance;
}
