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
    const PopupHandler previous =
        SetPopupHandler([](const PopupRequest &) { return PopupAnswer{1, "\u00e4\u00f6\u00fc"}; });
    std::string response;
    EXPECT_EQ(PromptPopup("Password", "Password", response, 2, true), 1);
    EXPECT_EQ(response, "\u00e4\u00f6");
    SetPopupHandler(previous);
}
