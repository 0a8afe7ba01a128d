// SPDX-License-Identifier: MIT
#include "core/trim_spaces.h"

#include <gtest/gtest.h>

namespace quay {
namespace {

// Runs one table through both trimming functions: spaces go from both ends or the front alone,
// while tabs, line breaks and inner spaces stay.
TEST(TrimSpacesTest, RemovesOnlyTheSpaceCharacter) {
    // The row with a NUL passes explicit lengths, because a string built from the bare literal
    // would stop at the NUL.
    const struct {
        std::string text, trimmed, withoutLeading;
    } cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"  a b  ", "a b", "a b  "},
        {"\ta\t", "\ta\t", "\ta\t"},
        {" \r\n", "\r\n", "\r\n"},
        {std::string(" \0 ", 3), std::string("\0", 1), std::string("\0 ", 2)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(trimSpaces(c.text), c.trimmed);
        EXPECT_EQ(trimLeadingSpaces(c.text), c.withoutLeading);
    }
}

} // namespace
} // namespace quay
