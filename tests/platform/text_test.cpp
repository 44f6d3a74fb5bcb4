#include "platform/text.h"

#include "platform/popup.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct TextCase {
    const char *name;
    std::string text;
    size_t characters;
    std::string firstTwo;
    // The longest beginning made of whole characters that takes no more than four bytes.
    std::string fitsFourBytes;
};

class Utf8Text : public ::testing::TestWithParam<TextCase> {};
}

TEST_P(Utf8Text, CountsAndCutsWholeCharacters)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(CharacterCount(c.text), c.characters);
    EXPECT_EQ(FirstCharacters(c.text, 2), c.firstTwo);
    EXPECT_EQ(FitBytes(c.text, 4), c.fitsFourBytes);
}

// In threeByte, a and one euro sign take 1 + 3 = 4 bytes and just fit. In oddSplit the last
// character would occupy bytes 4 and 5, so the cut falls back to three bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Text,
    ::testing::Values(TextCase{"empty", "", 0, "", ""},
                      TextCase{"ascii", "abcdef", 6, "ab", "abcd"},
                      TextCase{"twoByte", "\u00e4\u00f6\u00fc", 3, "\u00e4\u00f6", "\u00e4\u00f6"},
                      TextCase{"threeByte", "a\u20ac\u20ac", 3, "a\u20ac", "a\u20ac"},
                      TextCase{"fourByte", "\U0001F600x", 2, "\U0001F600x", "\U0001F600"},
                      TextCase{"oddSplit", "abc\u00e4", 4, "ab", "abc"},
                      // A stray continuation byte or a cut-off sequence is one character each.
                      TextCase{"strayByte", "\x80\x80z", 3, "\x80\x80", "\x80\x80z"},
                      TextCase{"truncatedLead", "\xE2\x82", 1, "\xE2\x82", "\xE2\x82"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Utf8Text, PromptAnswerIsCutToWholeCharacters)
{
    // The handler is global, so the previous one is put back at the end. The limit of 2 counts
    // characters: the answer keeps two umlauts, which are four bytes.
    const PopupHandler previous =
        SetPopupHandler([](const PopupRequest &) { return PopupAnswer{1, "\u00e4\u00f6\u00fc"}; });
    std::string response;
    EXPECT_EQ(PromptPopup("Password", "Password", response, 2, true), 1);
    EXPECT_EQ(response, "\u00e4\u00f6");
    SetPopupHandler(previous);
}

// Every byte a controller sends comes back as the same byte.
TEST(ControllerText, EveryByteSurvivesTheScreen)
{
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all += char(byte);
    const std::string shown = Latin1ToUtf8(all);
    // Bytes 1 to 127 are ASCII and stay single bytes, so both texts begin alike. From 0x80 on each
    // byte becomes two: 0xFC splits into 0xC0 + 3 and 0x80 + 0x3C, giving C3 BC.
    EXPECT_EQ(shown.substr(0, 127), all.substr(0, 127));
    EXPECT_EQ(Latin1ToUtf8("\xFC"), "\xC3\xBC") << "0xFC is the u umlaut";
    EXPECT_EQ(Utf8ToLatin1(shown), all);
}

TEST(ControllerText, CharactersWithoutOneByteAreRefused)
{
    // The limit is U+00FF: C3 BC decodes to 252 and fits in a byte, C4 80 decodes to 256 and is
    // the first that does not. Malformed input is refused as a whole, not passed on byte by byte.
    const struct {
        const char *text;
        bool sendable;
    } cases[] = {
        {"Pumpe \xC3\xBC", true},     // U+00FC
        {"\xE2\x82\xAC", false},      // the euro sign, U+20AC
        {"\xC4\x80", false},          // U+0100
        {"\xF0\x9F\x98\x80", false},  // outside the basic plane
        {"\xC3", false},              // cut short
        {"\xFC", false},              // a raw byte is no UTF-8
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utf8ToLatin1(c.text).has_value(), c.sendable) << c.text;
}

// Text a terminal shows as it is: every control character (C0, DEL, C1) and every
// byte that is no part of a valid character becomes an escape; all else stays.
TEST(TerminalText, ControlCharactersAndBrokenBytesBecomeEscapes)
{
    const struct {
        std::string text, shown;
    } cases[] = {
        {"", ""},
        {"TR441 V1.22", "TR441 V1.22"},
        {"line\nforged", "line\\x0aforged"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x1b[2J", "\\x1b[2J"},
        {"a\rb\tc\x7f", "a\\x0db\\x09c\\x7f"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"\u00b5 \u00e9 \u20ac \U0001F600", "\u00b5 \u00e9 \u20ac \U0001F600"},
        {"csi\xc2\x9b" "2J", "csi\\x9b2J"},
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\x80\\x9f\u00a0"},
        {"lone\x9b", "lone\\x9b"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
        {"\\x1b", "\\x1b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.text;
        for (const char byte : TerminalSafe(c.text))
            EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F) << c.text;
    }
}
