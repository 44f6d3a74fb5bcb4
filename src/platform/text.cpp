#include "platform/text.h"

namespace {
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the character that starts at `at`: its lead byte and the continuation
// bytes that follow it, at most as many as the lead byte announces.
size_t characterBytes(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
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
        const size_t next = at + characterBytes(text, at);
        if (next > maxBytes)
            break;
        at = next;
    }
    return text.substr(0, at);
}
