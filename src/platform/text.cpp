/*
 * Counts and cuts UTF-8 text by whole characters, converts between Latin-1 and UTF-8, and makes
 * text fit to print on a terminal. Counting and cutting share characterBytes, which accepts
 * malformed input and always moves on by at least one byte; TerminalSafe uses the strict
 * validCharacter instead and escapes what it rejects. The cutting functions return views into the
 * caller's text, which must outlive them.
 */
#include "platform/text.h"

namespace {
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the character that starts at `at`: its lead byte and the continuation
// bytes that follow it, at most as many as the lead byte announces.
size_t characterBytes(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // A stray continuation byte announces 1 and so counts as a character of its own. A sequence
    // cut short ends at the first byte that does not continue it.
    const size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t length = 1;
    while (length < announced && at + length < text.size() &&
           isContinuation(static_cast<unsigned char>(text[at + length])))
        ++length;
    return length;
}
}

size_t CharacterCount(std::string_view text)
{
    // The bytes C3 A9 E2 82 AC count as 2 characters.
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += characterBytes(text, at))
        ++count;
    return count;
}

std::string_view FirstCharacters(std::string_view text, size_t count)
{
    size_t at = 0;
    for (size_t taken = 0; taken < count && at < text.size(); ++taken)
        at += characterBytes(text, at);
    return text.substr(0, at);
}

std::string_view FitBytes(std::string_view text, size_t maxBytes)
{
    size_t at = 0;
    while (at < text.size()) {
        // For C3 A9 E2 82 AC and maxBytes 4, the second character would end at byte 5, so the
        // result is the first two bytes.
        const size_t next = at + characterBytes(text, at);
        if (next > maxBytes)
            break;
        at = next;
    }
    return text.substr(0, at);
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
            continue;
        }
        // E9 becomes C3 A9: its top two bits go into the lead byte, its low six into the
        // continuation byte.
        text += char(0xC0 | byte >> 6);
        text += char(0x80 | (byte & 0x3F));
    }
    return text;
}

std::optional<std::string> Utf8ToLatin1(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            bytes += char(lead);
            continue;
        }
        // Only the two-byte forms of U+0080..U+00FF have a single-byte code.
        if ((lead != 0xC2 && lead != 0xC3) || at + 1 >= text.size() ||
            !isContinuation(static_cast<unsigned char>(text[at + 1])))
            return std::nullopt;
        // The reverse: C3 A9 gives C0 | 29 = E9. The lead's low two bits are enough, as only C2
        // and C3 get here.
        bytes += char((lead & 0x03) << 6 | (static_cast<unsigned char>(text[at + 1]) & 0x3F));
        ++at;
    }
    return bytes;
}

namespace {
void appendEscape(std::string &text, unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    text += "\\x";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

// The length of a valid UTF-8 character at `at` (shortest form, no surrogate,
// at most U+10FFFF), or 0.
size_t validCharacter(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Checked before the loop reads further bytes, so a character cut off by the end of the text
    // counts as invalid.
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if (!isContinuation(byte(i)))
            return 0;
    // E0 80 AF would be a longer form of 2F. In the next line, ED A0 80 would be the surrogate
    // U+D800 and F4 90 80 80 would be U+110000.
    const bool overlong = (lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xF0 && byte(1) < 0x90);
    const bool beyond = (lead == 0xED && byte(1) >= 0xA0) || (lead == 0xF4 && byte(1) >= 0x90);
    return overlong || beyond ? 0 : length;
}
}

std::string TerminalSafe(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = validCharacter(text, at);
        // Line feeds and tabs are escaped as well. After an invalid lead only one byte is skipped,
        // so E2 82 41 becomes \xe2\x82A and the valid letter survives.
        if (length == 0 || lead < 0x20 || lead == 0x7F) {
            appendEscape(safe, lead);
            ++at;
            continue;
        }
        // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
        if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // The escape shows the control's code, not its two bytes: C2 9B becomes \x9b.
            appendEscape(safe, static_cast<unsigned char>(text[at + 1]));
            at += 2;
            continue;
        }
        safe.append(text.substr(at, length));
        at += length;
    }
    return safe;
}
