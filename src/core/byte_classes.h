// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_rules.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quay {

// The classes of bytes the vector scans (byte_runs.cpp) test for, read off kByteRules at compile
// time: each as the ranges of byte values that a few vector comparisons test, checked against the
// table for all 256 values. A table the scans cannot test this way does not compile here.

// The byte values low..high.
struct ByteRange {
    unsigned char low = 0;
    unsigned char high = 0;
    constexpr bool holds(unsigned char c) const { return c >= low && c <= high; }
};

namespace byte_classes_detail {

// The byte values whose rule passes test, as runs of consecutive values, lowest first: how many
// there are, and the first of them in ranges (room of them).
template <typename Test>
constexpr std::size_t findRanges(Test test, ByteRange *ranges = nullptr, std::size_t room = 0) {
    std::size_t count = 0;
    for (int c = 0; c < 256; ++c) {
        if (!test(kByteRules[static_cast<std::size_t>(c)]))
            continue;
        const bool extends = c > 0 && test(kByteRules[static_cast<std::size_t>(c - 1)]);
        if (!extends)
            ++count;
        if (count <= room) {
            ByteRange &range = ranges[count - 1];
            if (!extends)
                range.low = static_cast<unsigned char>(c);
            range.high = static_cast<unsigned char>(c);
        }
    }
    return count;
}

template <typename Test>
constexpr auto rangesOf(Test) {
    std::array<ByteRange, findRanges(Test{})> ranges{};
    findRanges(Test{}, ranges.data(), ranges.size());
    return ranges;
}

// Whether isIn(c) says for every byte value c what test says of its rule.
template <typename IsIn, typename Test>
constexpr bool describes(IsIn isIn, Test test) {
    for (int c = 0; c < 256; ++c)
        if (isIn(static_cast<unsigned char>(c)) != test(kByteRules[static_cast<std::size_t>(c)]))
            return false;
    return true;
}

template <std::size_t N>
constexpr bool inAny(const std::array<ByteRange, N> &ranges, unsigned char c) {
    for (const ByteRange &range : ranges)
        if (range.holds(c))
            return true;
    return false;
}

// The characters of c's marker, not those of a line break after it.
constexpr int markerLength(int c) { return kByteRules[static_cast<std::size_t>(c)].markerLength; }

// The first byte not shown as itself whose marker is longer than `than`, or 256.
constexpr int firstMarkerLongerThan(int than) {
    int c = 0;
    while (c < 256 && (showsAsItself(static_cast<unsigned char>(c)) || markerLength(c) <= than))
        ++c;
    return c;
}

} // namespace byte_classes_detail

// Shown as themselves, a character each.
inline constexpr auto kShownAsItself =
    byte_classes_detail::rangesOf([](const ByteRule &rule) { return rule.shown.length == 1; });

// Kept by Hide Character Codes.
inline constexpr auto kKept = byte_classes_detail::rangesOf([](const ByteRule &rule) { return rule.kept; });

// The ASCII letters, which end an ANSI sequence: one range once a bit is set, the other range
// being that one without the bit.
struct FoldedRange {
    unsigned char bit = 0;
    ByteRange range;
    constexpr bool holds(unsigned char c) const { return range.holds(static_cast<unsigned char>(c | bit)); }
};
inline constexpr FoldedRange kLetters = [] {
    const auto cases = byte_classes_detail::rangesOf([](const ByteRule &rule) { return rule.letter; });
    static_assert(cases.size() == 2, "the letters are two ranges, upper and lower case");
    return FoldedRange{static_cast<unsigned char>(cases[0].low ^ cases[1].low), cases[1]};
}();
static_assert(byte_classes_detail::describes([](unsigned char c) { return kLetters.holds(c); },
                                             [](const ByteRule &rule) { return rule.letter; }),
              "a letter is a byte in the lower-case range once the case bit is set");

// The characters a byte not shown as itself shows as: its marker of one, two or three digits,
// and after the line feed's the line break that ends its line.
struct MarkerLengths {
    unsigned char oneDigit = 0;        // "CHR(0)"
    unsigned char twoDigitsFrom = 0;   // the first byte with a longer marker
    unsigned char threeDigitsFrom = 0; // the first with a longer one still
    unsigned char lineBreak = 0;       // the characters after the line feed's marker
    constexpr int of(unsigned char c) const {
        return oneDigit + (c >= twoDigitsFrom ? 1 : 0) + (c >= threeDigitsFrom ? 1 : 0)
            + (c == '\n' ? lineBreak : 0);
    }
};
inline constexpr MarkerLengths kMarkerLengths = [] {
    using namespace byte_classes_detail;
    const int shortest = markerLength(firstMarkerLongerThan(0));
    return MarkerLengths{static_cast<unsigned char>(shortest),
                         static_cast<unsigned char>(firstMarkerLongerThan(shortest)),
                         static_cast<unsigned char>(firstMarkerLongerThan(shortest + 1)),
                         static_cast<unsigned char>(kByteRules['\n'].shown.length
                                                    - kByteRules['\n'].markerLength)};
}();
static_assert(byte_classes_detail::describes(
                  [](unsigned char c) {
                      return byte_classes_detail::inAny(kShownAsItself, c) ? 1 : kMarkerLengths.of(c);
                  },
                  [](const ByteRule &rule) { return int{rule.shown.length}; }),
              "a byte shows as itself or as a marker of so many characters");

// What a line feed shows as: its marker ("CHR(10)"), then the line break that ends its line. It
// is the only byte whose text ends a line.
inline constexpr std::int64_t kLineFeedShown = kByteRules['\n'].shown.length;
inline constexpr std::int64_t kLineFeedMarker = kLineFeedShown - kMarkerLengths.lineBreak;
static_assert(byte_classes_detail::describes(
                  [](unsigned char c) { return c == '\n'; },
                  [](const ByteRule &rule) {
                      return rule.markerLength != 0 && rule.shown.length > rule.markerLength;
                  }),
              "only the line feed's text goes on past its marker");

} // namespace quay
