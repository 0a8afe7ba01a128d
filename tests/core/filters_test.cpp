/*
 * Runs the three text filters over small tables of input and expected output, each row traced by
 * name or code so that a failure points to it. Both strip functions take one chunk and return what
 * is left of it. They remember nothing between calls, so two tests set the result for split input
 * beside the result for the same bytes joined. The search function removes nothing: it returns a
 * position.
 */
#include "core/filters.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

namespace quay {
namespace {

constexpr int ESC = 27;

using quay::test::Bytes;

TEST(StripLowCharsTest, KeepsOrDropsEachCodeAlone) {
    struct Range {
        int low;
        int high;
        bool kept;
    };
    // The nine ranges cover 0 to 255 without a gap or overlap, so every byte value is tried once.
    // Code 127 is kept while 128 and 255 are dropped, and 10 and 13 are the only kept codes below
    // 32.
    const Range ranges[] = {
        {0, 9, false},   {10, 10, true},  {11, 12, false},   {13, 13, true},  {14, 31, false},
        {32, 127, true}, {128, 128, false}, {129, 254, true}, {255, 255, false},
    };
    for (const Range &range : ranges) {
        for (int code = range.low; code <= range.high; ++code) {
            SCOPED_TRACE(code);
            const std::string alone = Bytes({code});
            EXPECT_EQ(StripLowChars(alone), range.kept ? alone : "");
        }
    }
}

TEST(StripLowCharsTest, TelnetCommandsTakeTheNextTwoCharacters) {
    struct Case {
        const char *name;
        std::string input;
        std::string expected;
    };
    // A 255 goes together with the two characters after it, whatever they are. In the
    // subnegotiation row 255, 250, 24 go first, 1 goes as a low code, then 255, 240 and the letter
    // Q go, leaving "R". A 255 inside a skip starts the count of two again, and a skip cut short
    // by the end of the input is no error.
    const Case cases[] = {
        {"DO ECHO", Bytes({255, 253, 1, 'A'}), "A"},
        {"two-byte command takes one more", Bytes({255, 241, 'A', 'B'}), "B"},
        {"second 255 restarts the skip", Bytes({255, 255, 'x', 'y', 'z'}), "z"},
        {"subnegotiation", Bytes({255, 250, 24, 1, 255, 240, 'Q', 'R'}), "R"},
        {"line ends kept", Bytes({72, 105, 13, 10}), Bytes({72, 105, 13, 10})},
        {"255 at the end", Bytes({'A', 'B', 255}), "AB"},
        {"255 before the last character", Bytes({'A', 255, 'B'}), "A"},
        {"empty", "", ""},
        {"mixed", Bytes({'a', 0, 200, 128, 127, 27, '[', 'm'}), Bytes({'a', 200, 127, '[', 'm'})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripLowChars(c.input), c.expected);
    }
}

TEST(StripLowCharsTest, ASkipDoesNotCarryIntoTheNextCall) {
    // Chunks are filtered one by one; a re-render of the whole buffer drops what follows the 255.
    EXPECT_EQ(StripLowChars(Bytes({'A', 255})) + StripLowChars("BCD"), "ABCD");
    // Here the skip has its two characters in the same call: B and C go with the 255. Split after
    // the 255, as above, both stay.
    EXPECT_EQ(StripLowChars(Bytes({'A', 255, 'B', 'C', 'D'})), "AD");
}

TEST(StripAnsiCodesTest, RemovesEscapeBracketSequencesUpToTheirLetter) {
    struct Case {
        const char *name;
        std::string input;
        std::string expected;
    };
    // Only an ASCII letter ends a sequence. After ESC [ 2 the tilde is passed over and the H of
    // "Hello" is taken as the end, leaving "ello". When no letter follows, everything from that
    // escape on stays as it was, though complete sequences before it are still removed.
    const Case cases[] = {
        {"colour around a word",
         Bytes({ESC, '[', '1', ';', '3', '1', 'm', 'H', 'e', 'l', 'l', 'o', ESC, '[', '0', 'm'}),
         "Hello"},
        {"two sequences in a row", Bytes({'A', ESC, '[', '2', 'J', ESC, '[', 'H', 'B'}), "AB"},
        {"no parameters", Bytes({ESC, '[', 'm', 'X'}), "X"},
        {"private mode", Bytes({ESC, '[', '?', '2', '5', 'h', 'X'}), "X"},
        {"tilde is no letter", Bytes({ESC, '[', '2', '~', 'H', 'e', 'l', 'l', 'o'}), "ello"},
        {"no letter follows", Bytes({'x', ESC, '[', '3', '1'}), Bytes({'x', ESC, '[', '3', '1'})},
        {"escape without bracket untouched", Bytes({ESC, '7', ESC, '[', '1', 'm', 'Z'}),
         Bytes({ESC, '7', 'Z'})},
        {"ends with escape and bracket", Bytes({'a', ESC, '['}), Bytes({'a', ESC, '['})},
        {"no escape at all", "plain [text]", "plain [text]"},
        {"empty", "", ""},
        {"letterless sequence keeps the rest, later sequences included",
         Bytes({ESC, '[', '1', 'm', 'A', ESC, '[', '1', '2', ESC, '[', '3'}),
         Bytes({'A', ESC, '[', '1', '2', ESC, '[', '3'})},
        {"an escape inside a sequence is part of it",
         Bytes({ESC, '[', '1', ESC, '[', '2', 'm', 'Z'}), "Z"},
        {"bytes above 127 are no letters", Bytes({ESC, '[', 0xC1, 'm', 'Z'}), "Z"},
        {"letter right after the bracket ends it", Bytes({ESC, '[', 'A', 'B'}), "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripAnsiCodes(c.input), c.expected);
    }
}

TEST(StripAnsiCodesTest, ASequenceSplitAcrossCallsIsKept) {
    const std::string first = Bytes({'A', ESC, '[', '3'});
    const std::string second = "1mB";
    // Neither half holds a whole sequence: the first lacks its letter and the second its escape,
    // so both come back unchanged.
    EXPECT_EQ(StripAnsiCodes(first) + StripAnsiCodes(second), first + second);
    EXPECT_EQ(StripAnsiCodes(first + second), "AB");
}

// Positions count from 1, in the start argument as well as in the result, and 0 means nothing was
// found. A start below 1 or beyond the end also gives 0.
TEST(FindCharClassTest, FindsFirstLetterOrDigit) {
    struct Case {
        const char *name;
        std::string text;
        std::int32_t start;
        bool digits;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"letter at start", "abc", 1, false, 1},
        {"letter after digits", "12a", 1, false, 3},
        {"digit at start", "12a", 1, true, 1},
        {"digit after letters", "ab3", 1, true, 3},
        {"search begins at start", "a[b", 2, false, 3},
        {"start on the last character", "xyz", 3, false, 3},
        {"start just beyond the end", "abc", 4, false, 0},
        {"start far beyond the end", "abc", 100, false, 0},
        {"empty text", "", 1, false, 0},
        {"start before the text", "abc", 0, false, 0},
        {"negative start", "abc", -3, true, 0},
        {"no letter", "123 [~]", 1, false, 0},
        {"characters next to the letter ranges", "@[`{\xC1Z", 1, false, 6},
        {"characters next to the digit range", "/:a7", 1, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindCharClass(c.text, c.start, c.digits), c.expected);
    }
}

} // namespace
} // namespace quay
