#pragma once

#include <cstddef>
#include <optional>
#include <string>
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

// Controller texts are bytes. Each byte is shown as the character of the same code
// (ISO 8859-1), so every byte of a text read from a controller goes back unchanged.
std::string Latin1ToUtf8(std::string_view bytes);
// The bytes that stand for a shown text; nothing when a character has no single-byte
// code (above U+00FF) or the text is not valid UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view text);

// A UTF-8 text made safe to print on a terminal: every control character (C0,
// DEL and C1, such as ESC, BEL, a line break or CSI) and every byte that is no part
// of a valid character is shown as an escape ("\x1b"), so a text can neither move
// the cursor, change the terminal nor start a line of its own.
std::string TerminalSafe(std::string_view text);
