// SPDX-License-Identifier: MIT
// The pieces of a paced or repeated send that need no window: steps of a pace, the counter tag,
// the rate a transfer shows.
#include "core/count_tag.h"
#include "core/paced_bytes.h"
#include "core/tags.h"
#include "core/transfer_rate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quay {
namespace {

using namespace std::chrono_literals;

// The steps a pace cuts the pieces into, each written as its bytes and "|" where a pause follows.
std::string stepsOf(const Pace &pace, const std::vector<std::string> &pieces) {
    // One PacedBytes serves every piece, so a step left short by one piece is finished by the
    // next. With a pace of three, "ab" then "cdef" gives "ab c|def| ": two bytes, one more to fill
    // the step, then a full step.
    PacedBytes steps(pace);
    std::string written;
    for (const std::string &piece : pieces) {
        std::string_view rest = piece;
        while (!rest.empty()) {
            const PacedBytes::Step step = steps.next(rest);
            // The loop ends only once rest is empty, so each step has to take at least one byte.
            EXPECT_GT(step.length, 0u);
            written.append(rest.substr(0, step.length));
            if (step.pauseAfter)
                written += '|';
            rest.remove_prefix(step.length);
        }
        // Written even for an empty piece, which skips the inner loop; it keeps a piece's end
        // distinct from a pause.
        written += ' '; // where a piece ends
    }
    return written;
}

TEST(PacedBytesTest, PausesWhereTheStepEndsWhateverThePieces) {
    struct Case {
        const char *name;
        Pace pace;
        std::vector<std::string> pieces;
        std::string expected;
    };
    const Pace off;
    const Pace bytes{Pace::Unit::Bytes, 1ms, 1};
    const Pace threes{Pace::Unit::Bytes, 1ms, 3};
    const Pace lines{Pace::Unit::Lines, 5ms, 1};
    // A pause follows a full step even when no bytes are left ("a|b|c| "), but not a short last
    // one: seven bytes in threes end in "g" with no "|".
    const Case cases[] = {
        {"off sends each piece whole", off, {"abc\n", "de"}, "abc\n de "},
        {"no delay is no pace", Pace{Pace::Unit::Bytes, 0ms, 1}, {"abc"}, "abc "},
        {"between bytes", bytes, {"abc"}, "a|b|c| "},
        {"three at a time", threes, {"abcdefg"}, "abc|def|g "},
        {"a step across pieces pauses where it ends", threes, {"ab", "cdef", "g", "hi"},
         "ab c|def| g hi| "},
        {"after each line feed", lines, {"one\ntwo\r\n\nend"}, "one\n|two\r\n|\n|end "},
        {"a line across pieces", lines, {"on", "e\ntw", "o\n"}, "on e\n|tw o\n| "},
        {"a lone CR ends no line", lines, {"a\rb\n"}, "a\rb\n| "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stepsOf(c.pace, c.pieces), c.expected) << c.name;
}

TEST(CountTagTest, CountsInDecimalAndNestsInNumericTags) {
    struct Case {
        std::string typed;
        std::uint64_t count;
        std::string expected; // after every tag is expanded
    };
    const Case cases[] = {
        {"n=<COUNT><CRLF>", 1, "n=1\r\n"},
        {"<COUNT>-<COUNT>", 1000, "1000-1000"},
        {"<CHR(<COUNT>)>", 65, "A"},
        {"<count> is not the tag", 7, "<count> is not the tag"},
        {"no tag", 3, "no tag"},
        {"", 3, ""},
    };
    // The count goes in first, since the outer tag needs its number: with 65, "<CHR(<COUNT>)>"
    // becomes "<CHR(65)>" and then "A".
    for (const Case &c : cases)
        EXPECT_EQ(expandSpecialChars(expandCountTag(c.typed, c.count)), c.expected) << c.typed;
}

TEST(TransferRateTest, SaysTheRateInUnitsAPersonReads) {
    struct Case {
        std::uint64_t bytes;
        std::chrono::nanoseconds elapsed;
        const char *expected;
    };
    // Units step by 1024, with one decimal from KiB up: 1 MiB in 250ms is four times that in a
    // second, "4.0 MiB/s". No elapsed time gives "-", as there is no rate to divide out. The ull
    // suffix keeps 3 << 30 from overflowing an int.
    const Case cases[] = {
        {0, 1s, "0 bytes/s"},
        {512, 1s, "512 bytes/s"},
        {1023, 1s, "1023 bytes/s"},
        {4096, 1s, "4.0 KiB/s"},
        {1 << 20, 250ms, "4.0 MiB/s"},
        {3ull << 30, 2s, "1.5 GiB/s"},
        {100, 0s, "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transferRateText(c.bytes, c.elapsed), c.expected) << c.bytes;
}

} // namespace
} // namespace quay
