// SPDX-License-Identifier: MIT
#include "core/tags.h"
#include "support/bytes.h"

#include "core/failure.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>

namespace quay {
namespace {

using quay::test::bytesOf;

// Checks text replacement and the two directions of the tag notation: typed tags such as <CR>
// expand to bytes, and bytes are written back as tags. Tables fix single cases. For the way back
// the rule is a round trip: expanding what bytesAsTags wrote must give the same bytes, also when
// they were written in two pieces, and tagTextLength must agree with the length of that text. The
// last test ties namedTagOf to the expansion by comparing each named tag with its raw byte in
// several surroundings.
TEST(ReplaceTextTest, ReplacesAsAskedAndNeverMore) {
    struct Case {
        const char *name;
        std::string text;
        std::string find;
        std::string replacement;
        // Zero and negative numbers mean no limit, and with repeat set the number is ignored.
        std::int32_t count;
        // Makes passes until the find text is gone. Halving runs of spaces turns four into two in
        // the first pass and into one in the second, where a single pass would stop at two.
        bool repeat;
        std::string expected;
    };
    // Within one pass the search goes on behind each replacement: "aaa" with "aa" replaced by "b"
    // gives "ba". Only repeat sees text that a removal has joined: taking "ab" out of "aabb"
    // leaves "ab", which the next pass removes too.
    const Case cases[] = {
        {"all", "a.b.c.d", ".", "-", -1, false, "a-b-c-d"},
        {"count 2 replaces the first two", "a.b.c.d", ".", "-", 2, false, "a-b-c.d"},
        {"count 1", "a.b.c.d", ".", "-", 1, false, "a-b.c.d"},
        {"count 0 means all", "a.b.c.d", ".", "-", 0, false, "a-b-c-d"},
        {"count -5 means all", "a.b.c.d", ".", "-", -5, false, "a-b-c-d"},
        {"count above occurrences", "a.b", ".", "-", 9, false, "a-b"},
        {"longer find and replacement", "<CR>x<CR>", "<CR>", "\r\n", -1, false, "\r\nx\r\n"},
        {"replaced text is not searched again", "aa", "a", "aa", -1, false, "aaaa"},
        {"no overlap", "aaa", "aa", "b", -1, false, "ba"},
        {"exact case", "Abc abc", "abc", "x", -1, false, "Abc x"},
        {"removal", "a--b--", "--", "", -1, false, "ab"},
        {"one pass leaves new runs", "a    b  c", "  ", " ", -1, false, "a  b c"},
        {"repeat collapses runs of spaces", "a    b  c", "  ", " ", -1, true, "a b c"},
        {"repeat ignores the count", "a    b  c", "  ", " ", 1, true, "a b c"},
        {"repeat finds occurrences made by joining", "aabb", "ab", "", -1, true, ""},
        {"empty find", "abc", "", "x", -1, false, "abc"},
        {"empty find with repeat", "abc", "", "x", -1, true, "abc"},
        {"find equals replacement", "abc", "b", "b", -1, true, "abc"},
        {"find absent", "abc", "z", "y", -1, false, "abc"},
        {"empty text", "", "a", "b", -1, false, ""},
        {"any byte", bytesOf({0, 255, 0}), bytesOf({0}), bytesOf({128}), -1, false,
         bytesOf({128, 255, 128})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaceText(c.text, c.find, c.replacement, c.count, c.repeat), c.expected);
    }
}

// The repeat request is not refused here: each occurrence is still replaced, but only once.
TEST(ReplaceTextTest, RepeatWithAReplacementHoldingTheFindTextStopsAfterOnePass) {
    // Repeating would find "a" again after every pass and never end.
    EXPECT_EQ(replaceText("xax", "a", "aa", -1, true), "xaax");
}

TEST(ExpandSpecialCharsTest, EachNamedTagBecomesItsBytes) {
    struct Case {
        const char *tag;
        std::string bytes;
    };
    // Names exist for all codes from 0 to 31, for 127 and for the telnet codes 240 to 255. <CRLF>
    // and the arrow keys are the entries that stand for more than one byte.
    const Case cases[] = {
        {"<NUL>", bytesOf({0})},       {"<SOH>", bytesOf({1})},   {"<STX>", bytesOf({2})},
        {"<ETX>", bytesOf({3})},       {"<EOT>", bytesOf({4})},   {"<ENQ>", bytesOf({5})},
        {"<ACK>", bytesOf({6})},       {"<BEL>", bytesOf({7})},   {"<BS>", bytesOf({8})},
        {"<TAB>", bytesOf({9})},       {"<LF>", bytesOf({10})},   {"<VT>", bytesOf({11})},
        {"<FF>", bytesOf({12})},       {"<CR>", bytesOf({13})},   {"<SO>", bytesOf({14})},
        {"<SI>", bytesOf({15})},       {"<DLE>", bytesOf({16})},  {"<DC1>", bytesOf({17})},
        {"<DC2>", bytesOf({18})},      {"<DC3>", bytesOf({19})},  {"<DC4>", bytesOf({20})},
        {"<NAK>", bytesOf({21})},      {"<SYN>", bytesOf({22})},  {"<ETB>", bytesOf({23})},
        {"<CAN>", bytesOf({24})},      {"<EM>", bytesOf({25})},   {"<SUB>", bytesOf({26})},
        {"<ESC>", bytesOf({27})},      {"<FS>", bytesOf({28})},   {"<GS>", bytesOf({29})},
        {"<RS>", bytesOf({30})},       {"<US>", bytesOf({31})},   {"<DEL>", bytesOf({127})},
        {"<SE>", bytesOf({240})},      {"<NOP>", bytesOf({241})}, {"<DM>", bytesOf({242})},
        {"<BRK>", bytesOf({243})},     {"<IP>", bytesOf({244})},  {"<AO>", bytesOf({245})},
        {"<AYT>", bytesOf({246})},     {"<EC>", bytesOf({247})},  {"<EL>", bytesOf({248})},
        {"<GA>", bytesOf({249})},      {"<SB>", bytesOf({250})},  {"<WILL>", bytesOf({251})},
        {"<WONT>", bytesOf({252})},    {"<DO>", bytesOf({253})},  {"<DONT>", bytesOf({254})},
        {"<IAC>", bytesOf({255})},     {"<CRLF>", bytesOf({13, 10})},
        {"<UP>", bytesOf({27, '[', 'A'})},   {"<DOWN>", bytesOf({27, '[', 'B'})},
        {"<LEFT>", bytesOf({27, '[', 'D'})}, {"<RIGHT>", bytesOf({27, '[', 'C'})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // The letters on both sides show that the tag takes nothing from its neighbours. The bytes
        // are a std::string, so the zero byte of <NUL> counts in the comparison.
        EXPECT_EQ(expandSpecialChars(std::string("x") + c.tag + "y"), "x" + c.bytes + "y");
        // The same tag twice without a gap shows that the search finds a tag starting right where
        // the last one ended.
        EXPECT_EQ(expandSpecialChars(std::string(c.tag) + c.tag), c.bytes + c.bytes);
    }
}

TEST(ExpandSpecialCharsTest, ExpandsNamedThenNumericTags) {
    struct Case {
        const char *name;
        std::string typed;
        std::string expected;
    };
    // Named tags are expanded first, so <TAB> inside a numeric tag is already a blank when the
    // number is read, and "1<TAB>2" gives 12. The text between the parentheses may have at most
    // three characters: "0065" stays as typed although its value would fit, while "1e2" gives 100,
    // the letter d. A number outside 0 to 255 also leaves its tag as typed, and the scan goes on
    // behind it.
    const Case cases[] = {
        {"telnet negotiation", "<IAC><DO><CHR(24)>", bytesOf({255, 253, 24})},
        {"subnegotiation, two numeric tags in a row", "<IAC><SB><CHR(24)><CHR(1)><IAC><SE>",
         bytesOf({255, 250, 24, 1, 255, 240})},
        {"numeric tags side by side", "<CHR(65)><CHR(66)>", "AB"},
        {"CRLF", "<CRLF>", "\r\n"},
        {"CR then LF", "<CR><LF>", "\r\n"},
        {"arrow key", "<UP>", bytesOf({27, 91, 65})},
        {"small letters", "<cr>", "<cr>"},
        {"mixed case", "<Esc>", "<Esc>"},
        {"numeric tag in small letters", "<chr(65)>", "<chr(65)>"},
        {"highest code", "<CHR(255)>", bytesOf({255})},
        {"above range", "<CHR(256)>", "<CHR(256)>"},
        {"below range", "<CHR(-1)>", "<CHR(-1)>"},
        {"four characters", "<CHR(1000)>", "<CHR(1000)>"},
        {"four characters with leading zero", "<CHR(0065)>", "<CHR(0065)>"},
        {"nothing reads as 0", "<CHR()>", bytesOf({0})},
        {"letter reads as 0", "<CHR(x)>", bytesOf({0})},
        {"letter first reads as 0", "<CHR(A65)>", bytesOf({0})},
        {"trailing letter", "<CHR(65x)>", "A"},
        {"blank ignored", "<CHR( 9)>", bytesOf({9})},
        {"half to even down", "<CHR(2.5)>", bytesOf({2})},
        {"half to even up", "<CHR(1.5)>", bytesOf({2})},
        {"hex", "<CHR(&HA)>", bytesOf({10})},
        {"exponent", "<CHR(1e2)>", "d"},
        {"exponent out of range", "<CHR(1e3)>", "<CHR(1e3)>"},
        {"produced character is not read again", "<CHR(60)>CR>", bytesOf({60, 67, 82, 62})},
        {"produced < starts no numeric tag", "<CHR(60)>CHR(65)>", "<CHR(65)>"},
        {"first open pairs with the only close", "<CHR(65) <CHR(66)>", "<CHR(65) <CHR(66)>"},
        {"scan goes on after a skipped tag", "<CHR(1000)>A<CHR(66)>", "<CHR(1000)>AB"},
        {"scan goes on after an out-of-range tag", "<CHR(256)><CHR(66)>", "<CHR(256)>B"},
        {"nested numeric tags stay", "<CHR(<CHR(65)>)>", "<CHR(<CHR(65)>)>"},
        {"unclosed numeric tag", "a<CHR(65)", "a<CHR(65)"},
        {"unclosed after a good tag", "<CHR(65)><CHR(", "A<CHR("},
        {"named tag inside a numeric tag reads as blank", "<CHR(<TAB>)>", bytesOf({0})},
        {"named tag between digits", "<CHR(1<TAB>2)>", bytesOf({12})},
        {"named byte inside a numeric tag is no number", "<CHR(<IAC>)>", bytesOf({0})},
        {"brackets around a tag", "<<CR>>", "<\r>"},
        {"bytes above 127 pass through", bytesOf({233, '<', 'C', 'R', '>'}), bytesOf({233, 13})},
        {"plain text", "hello", "hello"},
        {"empty text", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expandSpecialChars(c.typed), c.expected);
    }
}

// "9e9" has three characters and so passes the length limit, but its value of 9,000,000,000 does
// not fit 32 bits. That throws, whereas 1e3 merely leaves the tag as typed.
TEST(ExpandSpecialCharsTest, ANumericTagBeyond32BitsFails) {
    EXPECT_THROW(expandSpecialChars("ok<CHR(9e9)>"), Failure);
}

// The send line expands what bytesAsTags wrote back into the very bytes, wherever tag-like text
// stood among them, and the text holds no control character.
TEST(BytesAsTagsTest, TheSendLineGivesBackTheVeryBytes) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string written;
    };
    // Strings holding a zero byte are built with an explicit length, since a plain literal would
    // end at that byte. A < that could begin a tag is written as <CHR(60)>, which works because a
    // produced character is not read again: "<CHR(60)>CR>" expands to the four characters <CR>.
    const Case cases[] = {
        {"printable text stays", "Hello, world ~", "Hello, world ~"},
        {"control bytes become named tags", std::string("a\r\n\x1b\x7f\x00\x1f", 7), "a<CR><LF><ESC><DEL><NUL><US>"},
        {"bytes without a name become numeric tags", std::string("\x80\x9f\xad\x00", 4),
         "<CHR(128)><CHR(159)><CHR(173)><NUL>"},
        {"Latin-1 characters stay, telnet bytes too", "caf\xe9 \xa0\xf0\xff", "caf\xe9 \xa0\xf0\xff"},
        {"received tag text is not a tag", "<CR><CHR(65)>", "<CHR(60)>CR><CHR(60)>CHR(65)>"},
        {"a < before a lower-case letter or a digit stays", "<a <1 <<b", "<a <1 <<b"},
        {"a < at the end may start a tag", "x<", "x<CHR(60)>"},
        {"a < before an encoded byte stays", "<\r", "<<CR>"},
        {"a numeric tag opened in the text", "<CHR(\x01)>", "<CHR(60)>CHR(<SOH>)>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the text that follows the bytes. Here nothing follows, so a < at
        // the very end is written as a numeric tag.
        const std::string written = bytesAsTags(c.bytes, "");
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(tagTextLength(c.bytes, ""), written.size());
        EXPECT_EQ(expandSpecialChars(written), c.bytes);
    }

    // Random bytes drawn mostly from tag characters, cut into two pieces at a random place.
    std::mt19937 random(20260121);
    // Rich in brackets, digits and the letters of CHR, CR and LF, so that whole and broken tags
    // turn up by chance far more often than among evenly spread bytes.
    const std::string alphabet = "<>()CHRLF0123456789 \r\n\x01\xff\x80";
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 40 with both ends included, so empty input is covered too. The
        // spaces are only placeholders that the loop below overwrites.
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 40)(random), ' ');
        // About one byte in six is drawn from the full range, the others from the alphabet. The
        // draw is made as int because the standard distributions are not defined for character
        // types.
        for (char &b : bytes)
            b = std::uniform_int_distribution<int>(0, 5)(random) == 0
                ? static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random))
                : alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        // The cut may fall at either end, which leaves one of the two pieces empty.
        const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, bytes.size())(random);
        const std::string_view all(bytes);
        // The first piece is written with a view of the second, because a < at its end depends on
        // what comes next: for "<" followed by "CR>" it must become <CHR(60)>, or the joined text
        // would read as a tag.
        const std::string written = bytesAsTags(all.substr(0, cut), all.substr(cut)) + bytesAsTags(all.substr(cut), "");
        // The assertions in this loop end the test at the first bad round instead of repeating the
        // message for up to 2000 rounds.
        ASSERT_EQ(tagTextLength(all.substr(0, cut), all.substr(cut)) + tagTextLength(all.substr(cut), ""),
                  written.size());
        ASSERT_EQ(expandSpecialChars(written), bytes) << written;
        for (const char w : written) {
            // Where char is signed, byte 255 would compare as -1 and fail the range check, hence
            // the conversion.
            const auto code = static_cast<unsigned char>(w);
            // Allows 32 to 126 and 160 upwards, which rules out the control characters on both
            // sides of 128 as well as 127.
            ASSERT_TRUE(code >= 32 && (code < 127 || code >= 160)) << written;
        }
    }
}

// A byte written as its named tag must send that byte wherever it stands, also where the
// expansion reads the raw byte as part of something else (a blank inside a numeric tag).
TEST(NamedTagOfTest, ExpandsBackToItsByteInAnyContext) {
    // The @ marks where the byte goes and occurs once in each context. They cover plain text, the
    // inside of a numeric tag, a named tag broken apart and tags left unclosed.
    const std::string contexts[] = {"@", "a@b", "<CHR(@65)>", "<CHR(6@)>", "<CHR(@)>", "<C@R>",
                                    "<@CR>", "<CHR(@", "@)>", "<CHR(60)>@"};
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<unsigned char>(code);
        const std::string_view tag = namedTagOf(byte);
        SCOPED_TRACE(code);
        // Every control character has one: a pasted line can always show them.
        if (code < 32 || code == 127) {
            EXPECT_FALSE(tag.empty());
        }
        // Bytes without a name, such as letters, have no second spelling to compare.
        if (tag.empty())
            continue;
        for (const std::string &context : contexts) {
            SCOPED_TRACE(context);
            std::string raw = context, tagged = context;
            // Overwrites the marker with the raw byte, while the next line puts the longer tag
            // text in the same place.
            raw.replace(raw.find('@'), 1, 1, static_cast<char>(byte));
            tagged.replace(tagged.find('@'), 1, tag);
            // Compares two expansions and not the byte itself, since the context may consume it:
            // for code 9, "<CHR(@65)>" gives "A" both with the raw tab and with <TAB>, as the
            // blank is ignored.
            EXPECT_EQ(expandSpecialChars(tagged), expandSpecialChars(raw));
        }
    }
    // The loop skips bytes without a tag, so it would still pass if 255 had lost its name. These
    // fixed values would not.
    EXPECT_EQ(namedTagOf('\r'), "<CR>");
    EXPECT_EQ(namedTagOf('\t'), "<TAB>");
    EXPECT_EQ(namedTagOf(255), "<IAC>");
    EXPECT_EQ(namedTagOf('A'), "");
    EXPECT_EQ(namedTagOf(200), "");
}

} // namespace
} // namespace quay
