// SPDX-License-Identifier: MIT
#include "reference/filters.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

namespace quay {
namespace {

// Pins down the two display filters and the letter and digit search with tables of bytes and
// expected text. The low-character filter carries an incomplete telnet command from call to call
// in a string its caller owns, so one test cuts a stream at each position. The escape-sequence
// filter has no such carry, and its split test expects a cut sequence to stay. ESC is an int so
// that it can stand in bytesOf lists beside characters and numbers.
constexpr int ESC = 27;

using quay::test::bytesOf;

TEST(StripLowCharsTest, KeepsOrDropsEachCodeAlone) {
    struct Range {
        int low;
        int high;
        bool kept;
    };
    // The ranges cover 0 to 255 without a gap. 255 by itself is dropped as the start of a command
    // that never completes; the one-argument overload discards that remainder.
    const Range ranges[] = {
        {0, 9, false},   {10, 10, true},  {11, 12, false},   {13, 13, true},  {14, 31, false},
        {32, 127, true}, {128, 128, false}, {129, 254, true}, {255, 255, false},
    };
    for (const Range &range : ranges) {
        for (int code = range.low; code <= range.high; ++code) {
            SCOPED_TRACE(code);
            const std::string alone = bytesOf({code});
            EXPECT_EQ(stripLowChars(alone), range.kept ? alone : "");
        }
    }
}

TEST(StripLowCharsTest, TelnetCommandsGoByTheirOwnLength) {
    struct Case {
        const char *name;
        std::string input;
        std::string expected;
    };
    // A command's length follows from the byte after 255. In 'A', 255, 'B' the B is taken as the
    // command byte of a two-byte command, so only A is left. In the subnegotiation ended by a
    // command, 255 241 closes the data and is then dropped as a command of its own, leaving Q. The
    // mixed case loses the 27 but keeps "[m", because this filter knows nothing of escape
    // sequences.
    const Case cases[] = {
        {"DO ECHO", bytesOf({255, 253, 1, 'A'}), "A"},
        {"two-byte command", bytesOf({255, 241, 'A', 'B'}), "AB"},
        {"IAC IAC is a data byte 255", bytesOf({255, 255, 'x', 'y', 'z'}), "xyz"},
        {"subnegotiation", bytesOf({255, 250, 24, 1, 255, 240, 'Q', 'R'}), "QR"},
        {"IAC IAC inside a subnegotiation", bytesOf({255, 250, 24, 255, 255, 255, 240, 'Q'}), "Q"},
        {"subnegotiation ended by a command", bytesOf({255, 250, 24, 'a', 255, 241, 'Q'}), "Q"},
        {"every kind in a line",
         bytesOf({'A', 255, 240, 'B', 'C', 'D', 255, 241, 'E', 'F', 'G', 255, 255, 'H', 'I', 'J',
                  255, 249, 'K', 'L', 'M', 13, 10}),
         bytesOf({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 13, 10})},
        {"line ends kept", bytesOf({72, 105, 13, 10}), bytesOf({72, 105, 13, 10})},
        {"255 at the end", bytesOf({'A', 'B', 255}), "AB"},
        {"255 before the last character", bytesOf({'A', 255, 'B'}), "A"},
        {"empty", "", ""},
        {"mixed", bytesOf({'a', 0, 200, 128, 127, 27, '[', 'm'}), bytesOf({'a', 200, 127, '[', 'm'})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripLowChars(c.input), c.expected);
    }
}

TEST(StripLowCharsTest, ACommandGoesOnIntoTheNextText) {
    const std::string whole = bytesOf({'A', 255, 250, 24, 1, 255, 240, 'B', 'C', 255, 253, 24, 'D'});
    // Both ends are included, so the first or the second text may be empty. With split 3 the first
    // call returns "A" and leaves 255 250 in unfinished; the second call reads its text as the
    // continuation, starting with option 24.
    for (std::size_t split = 0; split <= whole.size(); ++split) {
        SCOPED_TRACE(split);
        std::string unfinished;
        // This call needs a statement of its own: both calls share unfinished, and the operands of
        // + may be evaluated in either order.
        const std::string head = stripLowChars(whole.substr(0, split), unfinished);
        EXPECT_EQ(head + stripLowChars(whole.substr(split), unfinished), "ABCD");
        EXPECT_EQ(unfinished, "");
    }
}

TEST(StripAnsiCodesTest, RemovesEscapeBracketSequencesUpToTheirLetter) {
    struct Case {
        const char *name;
        std::string input;
        std::string expected;
    };
    // Only an ASCII letter ends a sequence. After ESC "[2~" the search runs on to the H of Hello
    // and removes it too, giving "ello". If no letter follows, the filter stops there and copies
    // the rest unchanged.
    const Case cases[] = {
        {"colour around a word",
         bytesOf({ESC, '[', '1', ';', '3', '1', 'm', 'H', 'e', 'l', 'l', 'o', ESC, '[', '0', 'm'}),
         "Hello"},
        {"two sequences in a row", bytesOf({'A', ESC, '[', '2', 'J', ESC, '[', 'H', 'B'}), "AB"},
        {"no parameters", bytesOf({ESC, '[', 'm', 'X'}), "X"},
        {"private mode", bytesOf({ESC, '[', '?', '2', '5', 'h', 'X'}), "X"},
        {"tilde is no letter", bytesOf({ESC, '[', '2', '~', 'H', 'e', 'l', 'l', 'o'}), "ello"},
        {"no letter follows", bytesOf({'x', ESC, '[', '3', '1'}), bytesOf({'x', ESC, '[', '3', '1'})},
        {"escape without bracket untouched", bytesOf({ESC, '7', ESC, '[', '1', 'm', 'Z'}),
         bytesOf({ESC, '7', 'Z'})},
        {"ends with escape and bracket", bytesOf({'a', ESC, '['}), bytesOf({'a', ESC, '['})},
        {"no escape at all", "plain [text]", "plain [text]"},
        {"empty", "", ""},
        {"letterless sequence keeps the rest, later sequences included",
         bytesOf({ESC, '[', '1', 'm', 'A', ESC, '[', '1', '2', ESC, '[', '3'}),
         bytesOf({'A', ESC, '[', '1', '2', ESC, '[', '3'})},
        {"an escape inside a sequence is part of it",
         bytesOf({ESC, '[', '1', ESC, '[', '2', 'm', 'Z'}), "Z"},
        {"bytes above 127 are no letters", bytesOf({ESC, '[', 0xC1, 'm', 'Z'}), "Z"},
        {"letter right after the bracket ends it", bytesOf({ESC, '[', 'A', 'B'}), "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripAnsiCodes(c.input), c.expected);
    }
}

TEST(StripAnsiCodesTest, ASequenceSplitAcrossCallsIsKept) {
    const std::string first = bytesOf({'A', ESC, '[', '3'});
    const std::string second = "1mB";
    // Neither part changes: the first has no letter after its bracket, and the second has no ESC
    // "[" at all.
    EXPECT_EQ(stripAnsiCodes(first) + stripAnsiCodes(second), first + second);
    EXPECT_EQ(stripAnsiCodes(first + second), "AB");
}

TEST(FindCharClassTest, FindsFirstLetterOrDigit) {
    struct Case {
        const char *name;
        std::string text;
        std::int32_t start;
        CharClass charClass;
        std::int32_t expected;
    };
    // Start and result both count from 1, which frees 0 to mean not found. A start below 1 gives 0
    // even when the text has a match. The two neighbour cases put the characters just outside the
    // ranges first, such as "/" and ":" around the digits, so a bound off by one would return a
    // smaller index than 6 or 4.
    const Case cases[] = {
        {"letter at start", "abc", 1, CharClass::Letter, 1},
        {"letter after digits", "12a", 1, CharClass::Letter, 3},
        {"digit at start", "12a", 1, CharClass::Digit, 1},
        {"digit after letters", "ab3", 1, CharClass::Digit, 3},
        {"search begins at start", "a[b", 2, CharClass::Letter, 3},
        {"start on the last character", "xyz", 3, CharClass::Letter, 3},
        {"start just beyond the end", "abc", 4, CharClass::Letter, 0},
        {"start far beyond the end", "abc", 100, CharClass::Letter, 0},
        {"empty text", "", 1, CharClass::Letter, 0},
        {"start before the text", "abc", 0, CharClass::Letter, 0},
        {"negative start", "abc", -3, CharClass::Digit, 0},
        {"no letter", "123 [~]", 1, CharClass::Letter, 0},
        {"characters next to the letter ranges", "@[`{\xC1Z", 1, CharClass::Letter, 6},
        {"characters next to the digit range", "/:a7", 1, CharClass::Digit, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findCharClass(c.text, c.start, c.charClass), c.expected);
    }
}

} // namespace
} // namespace quay
