// SPDX-License-Identifier: MIT
// The index pass's scans over stretches of bytes, against the byte-at-a-time rules they stand
// for: every byte value at every place of stretches that start and end anywhere within and
// across the 16-byte steps; Hide ANSI Codes blocks with sequences at every place of a block and
// across its ends.
#include "core/byte_runs.h"

#include "core/byte_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace quay {
namespace {

std::int64_t plainConvertedLength(const unsigned char *from, const unsigned char *to) {
    std::int64_t sum = 0;
    for (; from < to; ++from)
        sum += kByteRules[*from].shown.length;
    return sum;
}

const unsigned char *plainEndOfRun(const unsigned char *from, const unsigned char *to, unsigned char c) {
    while (from < to && *from == c)
        ++from;
    return from;
}

const unsigned char *plainFindEither(const unsigned char *from, const unsigned char *to,
                                     unsigned char a, unsigned char b) {
    while (from < to && *from != a && *from != b)
        ++from;
    return from;
}

const unsigned char *plainLastLetter(const unsigned char *from, const unsigned char *to) {
    const unsigned char *found = nullptr;
    for (; from < to; ++from)
        if (kByteRules[*from].letter)
            found = from;
    return found;
}

// A Hide ANSI Codes block walked byte by byte with ansiRemoves, over a piece whose last letter
// lets sequences start before at + startsBefore.
AnsiBlock plainAnsiBlock(const unsigned char *at, std::int64_t count, std::int64_t startsBefore,
                         bool &inSequence) {
    AnsiBlock block;
    const std::int64_t lastLetter = startsBefore + 1;
    std::int64_t lineStart = -1; // where the line after the last line feed starts
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t byte = i;
        if (ansiRemoves(at, i, count + 1, lastLetter, inSequence))
            continue;
        const unsigned char c = at[byte];
        if (c == '\n') {
            const std::int64_t content = block.shownLength + 7; // "CHR(10)"
            if (lineStart < 0)
                block.firstLineEnd = block.shownLength;
            else
                block.longestInside = std::max(block.longestInside, content - lineStart);
            ++block.lineEnds;
            lineStart = block.lastLineStart = content + 2;
        }
        block.shownLength += kByteRules[c].shown.length;
    }
    return block;
}

// A block of count bytes at `at` through both forms of ansiBlock, against the plain walk.
void expectAnsiBlockAgrees(const std::vector<unsigned char> &bytes, std::size_t at,
                           std::int64_t count, std::int64_t startsBefore, bool inSequence) {
    SCOPED_TRACE("block at " + std::to_string(at) + " of " + std::to_string(count) + ", starts before "
                 + std::to_string(startsBefore) + (inSequence ? ", in a sequence" : ""));
    bool plainInSequence = inSequence;
    const AnsiBlock plain = plainAnsiBlock(bytes.data() + at, count, startsBefore, plainInSequence);
    for (auto *scan : {&ansiBlock, &ansiBlockWithoutAvx2}) {
        const AnsiBlock block = scan(bytes.data() + at, count, startsBefore, inSequence);
        EXPECT_EQ(block.shownLength, plain.shownLength);
        EXPECT_EQ(block.lineEnds, plain.lineEnds);
        EXPECT_EQ(block.firstLineEnd, plain.firstLineEnd);
        EXPECT_EQ(block.lastLineStart, plain.lastLineStart);
        EXPECT_EQ(block.longestInside, plain.longestInside);
        EXPECT_EQ(block.endsInSequence, plainInSequence);
    }
}

// Every scan over [from, to) of bytes, against its plain form.
void expectScansAgree(const std::vector<unsigned char> &bytes, std::size_t from, std::size_t to) {
    const unsigned char *a = bytes.data() + from, *b = bytes.data() + to;
    SCOPED_TRACE("stretch [" + std::to_string(from) + ", " + std::to_string(to) + ")");
    for (auto *scan : {&convertedLength, &convertedLengthWithoutAvx2})
        EXPECT_EQ(scan(a, b), plainConvertedLength(a, b));
    EXPECT_EQ(findEither(a, b, '\n', kEscape), plainFindEither(a, b, '\n', kEscape));
    for (auto *scan : {&lastLetter, &lastLetterWithoutAvx2})
        EXPECT_EQ(scan(a, b), plainLastLetter(a, b));
    for (int c : {int{'\n'}, int{'a'}, 0})
        EXPECT_EQ(endOfRun(a, b, static_cast<unsigned char>(c)), plainEndOfRun(a, b, static_cast<unsigned char>(c)));
}

// A byte of one kind (the odd one) placed anywhere in a run of another, for each pair of kinds
// that the scans tell apart: printable or not, the run's byte or not, the wanted
// bytes or not; and every byte value once in a row, at every alignment.
struct Planted {
    const char *what;
    unsigned char run;
    unsigned char odd;
};

const Planted kPlanted[] = {
    {"a marker byte in letters", 'a', 200},
    {"a ) in letters", 'a', ')'},
    {"a letter in line feeds", '\n', 'a'},
    {"a line feed in letters", 'a', '\n'},
    {"an escape in letters", 'a', kEscape},
    {"a letter in NULs", 0, 'a'},
    {"byte 127 in spaces", ' ', 127},
    {"byte 126 in CRs", '\r', 126},
    {"byte 31 in tildes", '~', 31},
    {"byte 32 in byte 255", 255, ' '},
    {"byte 9 in digits", '5', 9},
    {"byte 99 in marker bytes", 128, 99},
};

class ByteRunsPlantedTest : public testing::TestWithParam<Planted> {};

TEST_P(ByteRunsPlantedTest, AgreeWithTheRulesWhereverTheOddByteIs) {
    const Planted &planted = GetParam();
    constexpr std::size_t kLength = 70;
    for (std::size_t at = 0; at < kLength; ++at) {
        std::vector<unsigned char> bytes(kLength, planted.run);
        bytes[at] = planted.odd;
        for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, at})
            for (std::size_t to : {at, at + 1, std::size_t{33}, kLength})
                if (from <= to && to <= kLength)
                    expectScansAgree(bytes, from, to);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ByteRunsPlantedTest, testing::ValuesIn(kPlanted),
                         [](const testing::TestParamInfo<Planted> &info) {
                             std::string name;
                             for (const char *c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(ByteRuns, EveryByteValueAtEveryAlignment) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
        std::vector<unsigned char> bytes(offset, 'x');
        for (int c = 0; c < 256; ++c)
            bytes.push_back(static_cast<unsigned char>(c));
        for (std::size_t from = offset; from < bytes.size(); from += 7)
            expectScansAgree(bytes, from, bytes.size());
        expectScansAgree(bytes, 0, bytes.size() - 1);
    }
}

// Each byte value filling a whole block, through every form of every scan: each class a vector
// scan tests a byte for (shown as itself, marker length, letter, kept, line feed) gives
// what the rules table says of that value.
TEST(ByteRuns, EveryScanClassifiesEveryByteValueAsTheRulesDo) {
    for (int value = 0; value < 256; ++value) {
        const auto c = static_cast<unsigned char>(value);
        const ByteRule &rule = kByteRules[c];
        SCOPED_TRACE("byte " + std::to_string(value));
        const std::vector<unsigned char> bytes(kAnsiBlock + 1, c);
        const unsigned char *from = bytes.data(), *to = from + kAnsiBlock;
        const unsigned char *last = to - 1;
        for (auto *scan : {&convertedLength, &convertedLengthWithoutAvx2})
            EXPECT_EQ(scan(from, to), kAnsiBlock * rule.shown.length);
        for (auto *scan : {&lastLetter, &lastLetterWithoutAvx2})
            EXPECT_EQ(scan(from, to), rule.letter ? last : nullptr);
        for (auto *scan : {&keptBlock, &keptBlockWithoutAvx2}) {
            for (const bool escapes : {false, true}) {
                const KeptBlock block = scan(from, escapes);
                EXPECT_EQ(block.kept, rule.kept ? ~std::uint64_t{0} : 0);
                EXPECT_EQ(block.lineFeeds, c == '\n' ? ~std::uint64_t{0} : 0);
                EXPECT_EQ(block.carriageReturns, c == '\r' ? ~std::uint64_t{0} : 0);
                EXPECT_EQ(block.special, c == kTelnetCommand || (escapes && c == kEscape) ? ~std::uint64_t{0} : 0);
            }
        }
        // Sequences may start nowhere: the block shows every byte.
        for (auto *scan : {&ansiBlock, &ansiBlockWithoutAvx2}) {
            for (const std::int64_t count : {kAnsiBlock, std::int64_t{5}}) {
                const AnsiBlock block = scan(from, count, -1, false);
                EXPECT_EQ(block.shownLength, count * rule.shown.length);
                EXPECT_EQ(block.lineEnds, c == '\n' ? count : 0);
            }
        }
        expectAnsiBlockAgrees(bytes, 0, kAnsiBlock, kAnsiBlock, false);
    }
}

TEST(ByteRuns, RandomStretches) {
    std::mt19937 random(20150511);
    std::vector<unsigned char> bytes(4096);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    for (int i = 0; i < 2000; ++i) {
        std::size_t from = random() % bytes.size(), to = random() % bytes.size();
        if (from > to)
            std::swap(from, to);
        expectScansAgree(bytes, from, to);
    }
}

// A sequence (or what looks like the start of one) at every place of a block and across its
// ends, entered in a sequence or not, with sequences allowed to start everywhere, nowhere, or
// only before some byte; blocks of 64 bytes and shorter ones.
TEST(ByteRuns, AnsiBlocksFindSequencesWhereverTheyStand) {
    const char *const units[] = {"\x1b[1;31m", "\x1b[", "\x1b", "\x1b\x1b[m", "\x1b[\n7m\n",
                                 "\n\n\x01\n\x1b[m\xc8\n(\n",
                                 "CH\x1b[0mR(", "\x1b[m(", "a\x1b[" "12345678901234567890"
                                 "12345678901234567890123456789012345678901234567890xz"};
    for (const char *unit : units) {
        for (std::size_t place = 0; place < 130; ++place) {
            std::vector<unsigned char> bytes(300, 'x');
            const std::string text(unit);
            std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(place));
            for (const std::size_t at : {std::size_t{0}, std::size_t{64}, place, place + 1})
                for (const std::int64_t count : {kAnsiBlock, std::int64_t{1}, std::int64_t{63}, std::int64_t{20}})
                    for (const std::int64_t startsBefore : {std::int64_t{-5}, std::int64_t{3}, std::int64_t{63},
                                                            std::int64_t{64}, std::int64_t{1000}})
                        for (const bool inSequence : {false, true})
                            if (at + static_cast<std::size_t>(count) < bytes.size())
                                expectAnsiBlockAgrees(bytes, at, count, startsBefore, inSequence);
        }
    }
}

TEST(ByteRuns, AnsiBlocksOfRandomBytes) {
    std::mt19937 random(1977);
    const unsigned char alphabet[] = {kEscape, '[', 'm', '1', ';', '\n', ')', '(', 'C', 'H', 'R',
                                      200, 9, 99, 127, 0, 'a'};
    std::vector<unsigned char> bytes(4096);
    for (int round = 0; round < 200; ++round) {
        for (unsigned char &b : bytes)
            b = round % 2 == 0 ? alphabet[random() % sizeof alphabet] : static_cast<unsigned char>(random());
        for (int block = 0; block < 20; ++block) {
            const std::size_t at = random() % (bytes.size() - kAnsiBlock - 1);
            const std::int64_t count = random() % 3 == 0 ? 1 + random() % kAnsiBlock : kAnsiBlock;
            expectAnsiBlockAgrees(bytes, at, count, static_cast<std::int64_t>(random() % 80) - 8,
                                  random() % 2 == 0);
        }
    }
}

// Every byte value at every place of a Hide Character Codes block, with and without escapes
// needing a look of their own, through both forms, against the rules byte by byte.
TEST(ByteRuns, KeptBlocksMaskEveryByteValue) {
    std::vector<unsigned char> bytes(kKeptBlock + 256);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    for (std::size_t at = 0; at + kKeptBlock <= bytes.size(); at += 5) {
        for (const bool escapes : {false, true}) {
            SCOPED_TRACE("block at " + std::to_string(at) + (escapes ? ", escapes" : ""));
            KeptBlock plain;
            for (std::int64_t i = 0; i < kKeptBlock; ++i) {
                const unsigned char c = bytes[at + static_cast<std::size_t>(i)];
                const std::uint64_t bit = std::uint64_t{1} << i;
                plain.kept |= kByteRules[c].kept ? bit : 0;
                plain.carriageReturns |= c == '\r' ? bit : 0;
                plain.lineFeeds |= c == '\n' ? bit : 0;
                plain.special |= c == kTelnetCommand || (escapes && c == kEscape) ? bit : 0;
            }
            for (auto *scan : {&keptBlock, &keptBlockWithoutAvx2}) {
                const KeptBlock block = scan(bytes.data() + at, escapes);
                EXPECT_EQ(block.kept, plain.kept);
                EXPECT_EQ(block.carriageReturns, plain.carriageReturns);
                EXPECT_EQ(block.lineFeeds, plain.lineFeeds);
                EXPECT_EQ(block.special, plain.special);
            }
        }
    }
}

TEST(ByteRuns, EmptyStretches) {
    const std::vector<unsigned char> bytes(32, '\n');
    EXPECT_EQ(convertedLength(bytes.data() + 5, bytes.data() + 5), 0);
    EXPECT_EQ(endOfRun(bytes.data() + 5, bytes.data() + 5, '\n'), bytes.data() + 5);
    EXPECT_EQ(findEither(bytes.data() + 5, bytes.data() + 5, '\n', kEscape), bytes.data() + 5);
    EXPECT_EQ(lastLetter(bytes.data() + 5, bytes.data() + 5), nullptr);
}

} // namespace
} // namespace quay
