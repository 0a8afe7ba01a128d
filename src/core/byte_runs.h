// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace quay {

// Scans over stretches of received bytes for the traffic model's index pass, which reads every
// byte that arrives: 16 bytes a step where the processor has SSE2 (every x86-64 has), 32 where it
// has AVX2, a byte a step elsewhere. Each gives exactly what a byte-at-a-time loop over
// kByteRules (and, for Hide ANSI Codes, ansiRemoves) gives. None writes to memory, which lets the
// index pass keep its counts in registers across them.

// The characters that bytes [from, to) show as without Hide Character Codes: the sum of
// kByteRules[c].shown.length.
[[gnu::pure]] std::int64_t convertedLength(const unsigned char *from, const unsigned char *to);
// The same as a processor without AVX2 works it out, so that tests cover that form everywhere
// (so for the scans below that have such a form).
[[gnu::pure]] std::int64_t convertedLengthWithoutAvx2(const unsigned char *from, const unsigned char *to);

// The first byte of [from, to) that is not c; to when there is none.
[[gnu::pure]] const unsigned char *endOfRun(const unsigned char *from, const unsigned char *to, unsigned char c);

// The first byte of [from, to) that is a or b; to when there is none.
[[gnu::pure]] const unsigned char *findEither(const unsigned char *from, const unsigned char *to,
                                unsigned char a, unsigned char b);

// The last ASCII letter of [from, to); nullptr when there is none.
[[gnu::pure]] const unsigned char *lastLetter(const unsigned char *from, const unsigned char *to);
[[gnu::pure]] const unsigned char *lastLetterWithoutAvx2(const unsigned char *from, const unsigned char *to);

// The longest run of set bits in bits, the characters of a block's lines between count line
// ends: for many short lines a few shifts, for a few long ones a step per line.
inline std::int64_t longestRun(std::uint64_t bits, std::int64_t count) {
    std::int64_t longest = 0;
    if (count > 8) {
        for (; bits != 0; bits &= bits >> 1)
            ++longest;
        return longest;
    }
    while (bits != 0) {
        const int start = std::countr_zero(bits);
        const int length = std::countr_one(bits >> start);
        longest = std::max<std::int64_t>(longest, length);
        bits &= length + start >= 64 ? 0 : ~std::uint64_t{0} << (start + length);
    }
    return longest;
}

// What Hide ANSI Codes leaves of a block of at most kAnsiBlock converted bytes, and the line
// feeds among what it leaves. Bit i of a mask is the byte at + i.
inline constexpr std::int64_t kAnsiBlock = 64;
struct AnsiBlock {
    std::int64_t shownLength = 0;   // characters the bytes left show as
    std::int64_t lineEnds = 0;      // line feeds left
    std::int64_t firstLineEnd = 0;  // characters before the first one's marker
    std::int64_t lastLineStart = 0; // characters up to the end of the last one's CR LF
    std::int64_t longestInside = 0; // the longest line between two of them, its end not counted
    bool endsInSequence = false;    // a sequence being removed goes on past the block
};

// The block of count bytes at `at` (1 to kAnsiBlock), as ansiRemoves walks it from inSequence and
// as kByteRules shows what it leaves: a sequence may start at the bytes before
// at + startsBefore (those with a letter two or more bytes after them in the piece); at[count] is
// read when one may start at at[count - 1].
[[gnu::pure]] AnsiBlock ansiBlock(const unsigned char *at, std::int64_t count, std::int64_t startsBefore,
                                  bool inSequence);
[[gnu::pure]] AnsiBlock ansiBlockWithoutAvx2(const unsigned char *at, std::int64_t count,
                                             std::int64_t startsBefore, bool inSequence);

// The bytes of a block of kKeptBlock bytes as Hide Character Codes shows them, a bit each (bit i:
// the byte at + i): what it keeps, the CRs and LFs among them, and the bytes that need a look of
// their own (a 255, and with escapes an escape, which may start an ANSI sequence).
inline constexpr std::int64_t kKeptBlock = 64;
struct KeptBlock {
    std::uint64_t kept = 0;
    std::uint64_t carriageReturns = 0;
    std::uint64_t lineFeeds = 0;
    std::uint64_t special = 0;
};
[[gnu::pure]] KeptBlock keptBlock(const unsigned char *at, bool escapes);
[[gnu::pure]] KeptBlock keptBlockWithoutAvx2(const unsigned char *at, bool escapes);

} // namespace quay
