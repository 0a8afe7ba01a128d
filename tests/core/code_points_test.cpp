// SPDX-License-Identifier: MIT
#include "core/code_points.h"

#include <gtest/gtest.h>

namespace quay {
namespace {

// Turns UTF-16 text into code points and code points into names, comparing both with literal
// tables. An unpaired surrogate half must keep its own value, so D83D D83D DE00 gives D83D and
// then 1F600.
TEST(CodePointsTest, ASurrogatePairIsOneCharacterAndALoneHalfStandsForItself) {
    const struct {
        std::u16string text;
        std::u32string characters;
    } cases[] = {
        {u"", U""},
        {u"x\u00e9y", U"x\u00e9y"},
        {u"x\U0001F600y", U"x\U0001F600y"},                 // a pair: one character
        {u"\U0001F600\U0001F600", U"\U0001F600\U0001F600"},
        {std::u16string(u"a\xD83D", 2), {U'a', 0xD83D}},      // a high half at the end
        {std::u16string(u"\xDE00" "b", 2), {0xDE00, U'b'}},     // a low half first
        {std::u16string(u"\xD83D\xD83D\xDE00", 3), {0xD83D, 0x1F600}},
        {u"\U0010FFFF", U"\U0010FFFF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(codePoints(c.text), c.characters);
}

// Four digits is a minimum, not a fixed width: 0x41 gains two zeros, while 0x10FFFF keeps all six
// of its digits.
TEST(CodePointsTest, NamesHaveAtLeastFourHexDigits) {
    const std::pair<char32_t, const char *> cases[] = {
        {0x41, "U+0041"}, {0x20AC, "U+20AC"}, {0x1F600, "U+1F600"}, {0x10FFFF, "U+10FFFF"}};
    for (const auto &[codePoint, name] : cases)
        EXPECT_EQ(codePointName(codePoint), name);
}

} // namespace
} // namespace quay
