// SPDX-License-Identifier: MIT
// The index pass's scans over stretches of bytes, against the byte-at-a-time rules they stand
// for: every byte value at every place of stretches that start and end anywhere within and
// across the 16-byte steps.
#include "core/byte_runs.h"

#include "core/byte_rules.h"

#include <gtest/gtest.h>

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

const unsigned char *plainLastClosing(const unsigned char *from, const unsigned char *to) {
    const unsigned char *found = nullptr;
    for (; from < to; ++from)
        if (kByteRules[*from].closeBack != 0)
            found = from;
    return found;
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

// Every scan over [from, to) of bytes, against its plain form.
void expectScansAgree(const std::vector<unsigned char> &bytes, std::size_t from, std::size_t to) {
    const unsigned char *a = bytes.data() + from, *b = bytes.data() + to;
    SCOPED_TRACE("stretch [" + std::to_string(from) + ", " + std::to_string(to) + ")");
    EXPECT_EQ(convertedLength(a, b), plainConvertedLength(a, b));
    EXPECT_EQ(lastClosing(a, b), plainLastClosing(a, b));
    for (int c : {int{'\n'}, int{'a'}, 0})
        EXPECT_EQ(endOfRun(a, b, static_cast<unsigned char>(c)), plainEndOfRun(a, b, static_cast<unsigned char>(c)));
    EXPECT_EQ(findEither(a, b, '\n', kEscape), plainFindEither(a, b, '\n', kEscape));
}

// A byte of one kind (the odd one) placed anywhere in a run of another, for each pair of kinds
// that the scans tell apart: printable or not, ")" or not, the run's byte or not, the wanted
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

TEST(ByteRuns, EmptyStretches) {
    const std::vector<unsigned char> bytes(32, '\n');
    EXPECT_EQ(convertedLength(bytes.data() + 5, bytes.data() + 5), 0);
    EXPECT_EQ(lastClosing(bytes.data() + 5, bytes.data() + 5), nullptr);
    EXPECT_EQ(endOfRun(bytes.data() + 5, bytes.data() + 5, '\n'), bytes.data() + 5);
    EXPECT_EQ(findEither(bytes.data() + 5, bytes.data() + 5, '\n', kEscape), bytes.data() + 5);
}

} // namespace
} // namespace quay
