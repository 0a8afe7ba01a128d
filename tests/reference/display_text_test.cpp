// SPDX-License-Identifier: MIT
#include "reference/display_text.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace quay {

namespace {

using quay::test::bytesOf;

// Holds convertData to hand-written results for chosen inputs, then to the marker rule recomputed
// for each of the 256 byte values. The later tests check that appendConvertedData adds exactly
// that conversion to whatever its buffer holds. Inside the loops SCOPED_TRACE puts the case into a
// failure message, since one assertion serves them all.
TEST(ConvertDataTest, ConvertsEachClassOfCode) {
    struct Case {
        const char *name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"worked example", bytesOf({72, 105, 13, 10, 27, 91, 49, 109, 255, 253, 1}),
         "HiCHR(13)CHR(10)\r\nCHR(27)[1mCHR(255)CHR(253)CHR(1)"},
        {"0", bytesOf({0}), "CHR(0)"},
        {"9 (tab)", bytesOf({9}), "CHR(9)"},
        {"10 breaks the line", bytesOf({10}), "CHR(10)\r\n"},
        {"13 gets no break", bytesOf({13}), "CHR(13)"},
        {"31", bytesOf({31}), "CHR(31)"},
        {"32 (space)", bytesOf({32}), " "},
        {"126", bytesOf({126}), "~"},
        {"127", bytesOf({127}), "CHR(127)"},
        {"128", bytesOf({128}), "CHR(128)"},
        {"255", bytesOf({255}), "CHR(255)"},
        {"printable run", "Hello, world!", "Hello, world!"},
        {"peer-sent marker text stays text", "CHR(65)", "CHR(65)"},
        {"lone line feeds", bytesOf({'a', 10, 10, 'b'}), "aCHR(10)\r\nCHR(10)\r\nb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertData(c.input), c.expected);
    }
}

TEST(ConvertDataTest, EveryCodeOutsidePrintableBecomesItsDecimalMarker) {
    // An int counter can reach 256 and end the loop; an unsigned char would wrap from 255 to 0.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        std::string expected;
        if (code >= 32 && code <= 126)
            expected = std::string(1, static_cast<char>(code));
        else
            expected = "CHR(" + std::to_string(code) + ")" + (code == 10 ? "\r\n" : "");
        EXPECT_EQ(convertData(bytesOf({code})), expected);
    }
}

TEST(ConvertDataTest, AppendKeepsWhatTheBufferHeld) {
    std::string out = "before|";
    appendConvertedData(bytesOf({'A', 0, 200}), out);
    // Empty input adds nothing and leaves earlier text alone.
    appendConvertedData("", out);
    appendConvertedData(bytesOf({10}), out);
    EXPECT_EQ(out, "before|ACHR(0)CHR(200)CHR(10)\r\n");
}

TEST(ConvertDataTest, AppendingABufferToItselfConvertsItsOldContent) {
    std::string buffer = bytesOf({'a', 10});
    // Both parameters name the same string here, so the conversion has to be complete before the
    // buffer grows.
    appendConvertedData(buffer, buffer);
    EXPECT_EQ(buffer, bytesOf({'a', 10}) + "aCHR(10)\r\n");
}

TEST(ConvertDataTest, ManySmallAppendsEqualOneConversion) {
    std::string all;
    // 37 is odd, so any 256 successive values of i give every byte value once, in scrambled order.
    for (int i = 0; i < 5000; ++i)
        all += static_cast<char>(static_cast<unsigned char>(i * 37 % 256));
    std::string appended;
    // 5000 is 714 pieces of 7 and a last one of 2, which substr shortens by itself. Cutting
    // anywhere is harmless because each byte converts without regard to its neighbours.
    for (std::size_t at = 0; at < all.size(); at += 7)
        appendConvertedData(all.substr(at, 7), appended);
    EXPECT_EQ(appended, convertData(all));
}

} // namespace
} // namespace quay
