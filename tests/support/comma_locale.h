#pragma once

#include <clocale>
#include <cstdio>
#include <string>

// The locale that writes a decimal comma, which the locale tests run under. It must
// really exist on the machine (scripts/install-deps.sh makes it), or they prove nothing.
inline constexpr char kCommaLocale[] = "de_DE.UTF-8";

// Whether kCommaLocale can be set and then writes 0.5 as "0,5"; the locale is left as it was.
inline bool commaLocalePresent()
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const bool present = std::setlocale(LC_NUMERIC, kCommaLocale) != nullptr;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    std::setlocale(LC_NUMERIC, previous.c_str());
    return present && std::string(text) == "0,5";
}
