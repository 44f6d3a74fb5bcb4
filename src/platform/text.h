#pragma once

#include <cstddef>
#include <string_view>

// Texts are UTF-8. Limits that count characters count code points, and a text is
// never cut inside a character. A byte that starts no valid sequence counts as one
// character of its own.

size_t CharacterCount(std::string_view text);
// The first `count` characters of text (all of it when it is shorter).
std::string_view FirstCharacters(std::string_view text, size_t count);
// The longest start of text that fits maxBytes bytes and ends between two characters
// (for fixed-size byte fields).
std::string_view FitBytes(std::string_view text, size_t maxBytes);
