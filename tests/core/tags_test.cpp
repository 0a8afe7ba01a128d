#include "core/tags.h"
#include "support/bytes.h"

#include "core/failure.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace quay {
namespace {

using quay::test::Bytes;

TEST(ReplaceTextTest, ReplacesAsAskedAndNeverMore) {
    struct Case {
        const char *name;
        std::string text;
        std::string find;
        std::string replacement;
        std::int32_t count;
        bool repeat;
        std::string expected;
    };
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
        {"any byte", Bytes({0, 255, 0}), Bytes({0}), Bytes({128}), -1, false,
         Bytes({128, 255, 128})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement, c.count, c.repeat), c.expected);
    }
}

TEST(ReplaceTextTest, RepeatWithAReplacementHoldingTheFindTextStopsAfterOnePass) {
    // Repeating would find "a" again after every pass and never end.
    EXPECT_EQ(ReplaceText("xax", "a", "aa", -1, true), "xaax");
}

TEST(ExpandSpecialCharsTest, EachNamedTagBecomesItsBytes) {
    struct Case {
        const char *tag;
        std::string bytes;
    };
    const Case cases[] = {
        {"<NUL>", Bytes({0})},       {"<SOH>", Bytes({1})},   {"<STX>", Bytes({2})},
        {"<ETX>", Bytes({3})},       {"<EOT>", Bytes({4})},   {"<ENQ>", Bytes({5})},
        {"<ACK>", Bytes({6})},       {"<BEL>", Bytes({7})},   {"<BS>", Bytes({8})},
        {"<TAB>", Bytes({9})},       {"<LF>", Bytes({10})},   {"<VT>", Bytes({11})},
        {"<FF>", Bytes({12})},       {"<CR>", Bytes({13})},   {"<SO>", Bytes({14})},
        {"<SI>", Bytes({15})},       {"<DLE>", Bytes({16})},  {"<DC1>", Bytes({17})},
        {"<DC2>", Bytes({18})},      {"<DC3>", Bytes({19})},  {"<DC4>", Bytes({20})},
        {"<NAK>", Bytes({21})},      {"<SYN>", Bytes({22})},  {"<ETB>", Bytes({23})},
        {"<CAN>", Bytes({24})},      {"<EM>", Bytes({25})},   {"<SUB>", Bytes({26})},
        {"<ESC>", Bytes({27})},      {"<FS>", Bytes({28})},   {"<GS>", Bytes({29})},
        {"<RS>", Bytes({30})},       {"<US>", Bytes({31})},   {"<DEL>", Bytes({127})},
        {"<SE>", Bytes({240})},      {"<NOP>", Bytes({241})}, {"<DM>", Bytes({242})},
        {"<BRK>", Bytes({243})},     {"<IP>", Bytes({244})},  {"<AO>", Bytes({245})},
        {"<AYT>", Bytes({246})},     {"<EC>", Bytes({247})},  {"<EL>", Bytes({248})},
        {"<GA>", Bytes({249})},      {"<SB>", Bytes({250})},  {"<WILL>", Bytes({251})},
        {"<WONT>", Bytes({252})},    {"<DO>", Bytes({253})},  {"<DONT>", Bytes({254})},
        {"<IAC>", Bytes({255})},     {"<CRLF>", Bytes({13, 10})},
        {"<UP>", Bytes({27, '[', 'A'})},   {"<DOWN>", Bytes({27, '[', 'B'})},
        {"<LEFT>", Bytes({27, '[', 'D'})}, {"<RIGHT>", Bytes({27, '[', 'C'})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(ExpandSpecialChars(std::string("x") + c.tag + "y"), "x" + c.bytes + "y");
        EXPECT_EQ(ExpandSpecialChars(std::string(c.tag) + c.tag), c.bytes + c.bytes);
    }
}

TEST(ExpandSpecialCharsTest, ExpandsNamedThenNumericTags) {
    struct Case {
        const char *name;
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"telnet negotiation", "<IAC><DO><CHR(24)>", Bytes({255, 253, 24})},
        {"subnegotiation, two numeric tags in a row", "<IAC><SB><CHR(24)><CHR(1)><IAC><SE>",
         Bytes({255, 250, 24, 1, 255, 240})},
        {"numeric tags side by side", "<CHR(65)><CHR(66)>", "AB"},
        {"CRLF", "<CRLF>", "\r\n"},
        {"CR then LF", "<CR><LF>", "\r\n"},
        {"arrow key", "<UP>", Bytes({27, 91, 65})},
        {"small letters", "<cr>", "<cr>"},
        {"mixed case", "<Esc>", "<Esc>"},
        {"numeric tag in small letters", "<chr(65)>", "<chr(65)>"},
        {"highest code", "<CHR(255)>", Bytes({255})},
        {"above range", "<CHR(256)>", "<CHR(256)>"},
        {"below range", "<CHR(-1)>", "<CHR(-1)>"},
        {"four characters", "<CHR(1000)>", "<CHR(1000)>"},
        {"four characters with leading zero", "<CHR(0065)>", "<CHR(0065)>"},
        {"nothing reads as 0", "<CHR()>", Bytes({0})},
        {"letter reads as 0", "<CHR(x)>", Bytes({0})},
        {"letter first reads as 0", "<CHR(A65)>", Bytes({0})},
        {"trailing letter", "<CHR(65x)>", "A"},
        {"blank ignored", "<CHR( 9)>", Bytes({9})},
        {"half to even down", "<CHR(2.5)>", Bytes({2})},
        {"half to even up", "<CHR(1.5)>", Bytes({2})},
        {"hex", "<CHR(&HA)>", Bytes({10})},
        {"exponent", "<CHR(1e2)>", "d"},
        {"exponent out of range", "<CHR(1e3)>", "<CHR(1e3)>"},
        {"produced character is not read again", "<CHR(60)>CR>", Bytes({60, 67, 82, 62})},
        {"produced < starts no numeric tag", "<CHR(60)>CHR(65)>", "<CHR(65)>"},
        {"first open pairs with the only close", "<CHR(65) <CHR(66)>", "<CHR(65) <CHR(66)>"},
        {"scan goes on after a skipped tag", "<CHR(1000)>A<CHR(66)>", "<CHR(1000)>AB"},
        {"scan goes on after an out-of-range tag", "<CHR(256)><CHR(66)>", "<CHR(256)>B"},
        {"nested numeric tags stay", "<CHR(<CHR(65)>)>", "<CHR(<CHR(65)>)>"},
        {"unclosed numeric tag", "a<CHR(65)", "a<CHR(65)"},
        {"unclosed after a good tag", "<CHR(65)><CHR(", "A<CHR("},
        {"named tag inside a numeric tag reads as blank", "<CHR(<TAB>)>", Bytes({0})},
        {"named tag between digits", "<CHR(1<TAB>2)>", Bytes({12})},
        {"named byte inside a numeric tag is no number", "<CHR(<IAC>)>", Bytes({0})},
        {"brackets around a tag", "<<CR>>", "<\r>"},
        {"bytes above 127 pass through", Bytes({233, '<', 'C', 'R', '>'}), Bytes({233, 13})},
        {"plain text", "hello", "hello"},
        {"empty text", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandSpecialChars(c.typed), c.expected);
    }
}

TEST(ExpandSpecialCharsTest, ANumericTagBeyond32BitsFails) {
    EXPECT_THROW(ExpandSpecialChars("ok<CHR(9e9)>"), Failure);
}

} // namespace
} // namespace quay
