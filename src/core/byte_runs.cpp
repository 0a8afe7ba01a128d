// SPDX-License-Identifier: MIT
#include "core/byte_runs.h"

#include "core/byte_rules.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace quay {

namespace {

// The bytes of a Hide ANSI Codes block by kind, a bit each (bit i: the byte at + i).
struct BlockMasks {
    std::uint64_t escape = 0;
    std::uint64_t bracket = 0;     // "["
    std::uint64_t letter = 0;      // what ends a sequence
    std::uint64_t lineFeed = 0;
    std::uint64_t unprintable = 0; // outside 32..126: shown as a CHR marker
    std::uint64_t tens = 0;        // 10 and above: a marker of two digits or more
    std::uint64_t hundreds = 0;    // 100 and above: a marker of three digits
    std::uint64_t close = 0;       // ")"
    std::uint64_t open = 0;        // "("
    std::uint64_t markerC = 0;     // the letters of "CHR(" before its "("
    std::uint64_t markerH = 0;
    std::uint64_t markerR = 0;
};

BlockMasks masksByByte(const unsigned char *at, std::int64_t count) {
    BlockMasks masks;
    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned char c = at[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        masks.escape |= c == kEscape ? bit : 0;
        masks.bracket |= c == '[' ? bit : 0;
        masks.letter |= kByteRules[c].letter ? bit : 0;
        masks.lineFeed |= c == '\n' ? bit : 0;
        masks.unprintable |= c < 32 || c > 126 ? bit : 0;
        masks.tens |= c >= 10 ? bit : 0;
        masks.hundreds |= c >= 100 ? bit : 0;
        masks.close |= c == ')' ? bit : 0;
        masks.open |= c == '(' ? bit : 0;
        masks.markerC |= c == 'C' ? bit : 0;
        masks.markerH |= c == 'H' ? bit : 0;
        masks.markerR |= c == 'R' ? bit : 0;
    }
    return masks;
}

// Bits 0 .. n - 1.
constexpr std::uint64_t lowBits(std::int64_t n) {
    return n >= 64 ? ~std::uint64_t{0} : n <= 0 ? 0 : (std::uint64_t{1} << n) - 1;
}

// The sequences of a block from its masks, as ansiRemoves finds them byte by byte: each ESC "["
// that may start one removes itself and everything up to the next letter. Inlined into each
// scan so that the counts use the processor's own instructions where it has them.
[[gnu::always_inline]] inline AnsiBlock resolveBlock(const BlockMasks &masks, std::int64_t count,
                                                     bool bracketAfter, std::int64_t startsBefore,
                                                     bool &inSequence) {
    const std::uint64_t valid = lowBits(count);
    const std::uint64_t letters = masks.letter & valid;
    const std::uint64_t bracketNext = (masks.bracket >> 1)
        | (bracketAfter ? std::uint64_t{1} << (count - 1) : 0);
    std::uint64_t starts = masks.escape & bracketNext & valid & lowBits(startsBefore);
    std::uint64_t removed = 0;
    if (inSequence) {
        if (letters == 0) {
            removed = valid;
            starts = 0;
        } else {
            const int end = std::countr_zero(letters);
            removed = lowBits(end + 1);
            starts &= ~removed;
            inSequence = false;
        }
    }
    while (starts != 0) {
        const int start = std::countr_zero(starts);
        const std::uint64_t after = letters & ~lowBits(start + 1);
        if (after == 0) {
            removed |= valid & ~lowBits(start);
            inSequence = true;
            break;
        }
        const std::uint64_t through = lowBits(std::countr_zero(after) + 1);
        removed |= through & ~lowBits(start);
        starts &= ~through;
    }

    AnsiBlock block;
    const std::uint64_t shown = valid & ~removed;
    // A marker is "CHR(", its digits and ")": six characters and one per digit past the first; a
    // line feed's is followed by CR LF.
    auto lengthOf = [&masks](std::uint64_t bytes) -> std::int64_t {
        const std::uint64_t markers = bytes & masks.unprintable;
        return std::popcount(bytes) + 5 * std::popcount(markers) + std::popcount(markers & masks.tens)
            + std::popcount(markers & masks.hundreds) + 2 * std::popcount(bytes & masks.lineFeed);
    };
    block.shownLength = lengthOf(shown);
    if (std::uint64_t lineFeeds = masks.lineFeed & shown) {
        constexpr std::int64_t kShown = kByteRules['\n'].shown.length;
        constexpr std::int64_t kContent = kShown - 2; // "CHR(10)" before its CR LF
        block.lineEnds = std::popcount(lineFeeds);
        if (shown == valid && (masks.unprintable & ~masks.lineFeed & valid) == 0) {
            // Nothing removed and every byte but the line feeds a character: a line's length is
            // the distance between its line feeds, which short lines make many.
            const int first = std::countr_zero(lineFeeds);
            const int last = 63 - std::countl_zero(lineFeeds);
            block.firstLineEnd = first;
            if (block.lineEnds > 1)
                block.longestInside = longestRun(lowBits(last) & ~lowBits(first + 1) & ~lineFeeds, block.lineEnds)
                    + kContent;
            block.lastLineStart = last + 1 + (kShown - 1) * block.lineEnds;
        } else {
            block.firstLineEnd = lengthOf(shown & lowBits(std::countr_zero(lineFeeds)));
            std::int64_t lineStart = block.firstLineEnd + kShown;
            for (lineFeeds &= lineFeeds - 1; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
                const std::int64_t marker = lengthOf(shown & lowBits(std::countr_zero(lineFeeds)));
                block.longestInside = std::max(block.longestInside, marker + kContent - lineStart);
                lineStart = marker + kShown;
        }
            block.lastLineStart = lineStart;
        }
    }
    if (const std::uint64_t closing = shown & (masks.unprintable | masks.close))
        block.lastClosing = 63 - std::countl_zero(closing);
    block.tail = shown & ~lowBits(block.lastClosing + 1);
    block.tailLength = std::popcount(block.tail);
    // A "(" whose characters just before are in the tail and are not "CHR" ends no marker.
    const std::uint64_t &tail = block.tail;
    const std::uint64_t notR = (tail & ~masks.markerR) << 1;
    const std::uint64_t notH = ((tail & ~masks.markerH) << 2) & (tail << 1);
    const std::uint64_t notC = ((tail & ~masks.markerC) << 3) & (tail << 2) & (tail << 1);
    block.opens = tail & masks.open & ~(notR | notH | notC);
    block.endsInMarkerLetter = tail != 0
        && ((masks.markerC | masks.markerH | masks.markerR) >> (63 - std::countl_zero(tail)) & 1) != 0;
    return block;
}

// Whether a sequence may start at at[count - 1] with its "[" right after the block.
bool bracketAfter(const unsigned char *at, std::int64_t count, std::int64_t startsBefore) {
    return count - 1 < startsBefore && at[count] == '[';
}

} // namespace

#if defined(__SSE2__)

namespace {

constexpr std::ptrdiff_t kStep = 16;

__m128i load(const unsigned char *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// Bytes 32..126, which show as themselves, as 0xFF; the others as 0. Compared as signed bytes,
// so 128..255 are below 0.
__m128i printable(__m128i c) {
    return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(31)), _mm_cmplt_epi8(c, _mm_set1_epi8(127)));
}

// One bit per byte of the step, the first byte in the lowest bit.
unsigned maskOf(__m128i matches) { return static_cast<unsigned>(_mm_movemask_epi8(matches)); }

constexpr unsigned kWholeStep = 0xFFFF;

std::int64_t convertedLengthBy16(const unsigned char *from, const unsigned char *to) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero; // two 64-bit sums
    for (; to - from >= kStep; from += kStep) {
        const __m128i c = load(from);
        const __m128i shown = printable(c);
        // A marker: "CHR(", the digits, ")"; a line feed's is followed by CR LF. A mask of 0xFF
        // is -1, so subtracting it adds one.
        const __m128i high = _mm_cmplt_epi8(c, zero); // 128..255: three digits
        const __m128i twoDigits = _mm_or_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(9)), high);
        const __m128i threeDigits = _mm_or_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(99)), high);
        const __m128i lineFeed = _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'));
        const __m128i marker = _mm_sub_epi8(
            _mm_sub_epi8(_mm_sub_epi8(_mm_set1_epi8(6), twoDigits), threeDigits),
            _mm_add_epi8(lineFeed, lineFeed));
        const __m128i length =
            _mm_or_si128(_mm_and_si128(shown, _mm_set1_epi8(1)), _mm_andnot_si128(shown, marker));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(length, zero));
    }
    std::int64_t sum = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    for (; from < to; ++from)
        sum += kByteRules[*from].shown.length;
    return sum;
}


// The masks of 16 bytes, shifted to their place in the block.
void addMasksOf16(BlockMasks &masks, __m128i c, unsigned shift) {
    auto add = [shift](std::uint64_t &mask, __m128i matches) {
        mask |= static_cast<std::uint64_t>(maskOf(matches)) << shift;
    };
    add(masks.escape, _mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(kEscape))));
    add(masks.bracket, _mm_cmpeq_epi8(c, _mm_set1_epi8('[')));
    // A letter: (c | 0x20) - 'a' below 26 as an unsigned byte.
    const __m128i folded = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    add(masks.letter, _mm_cmpeq_epi8(_mm_min_epu8(folded, _mm_set1_epi8(25)), folded));
    add(masks.lineFeed, _mm_cmpeq_epi8(c, _mm_set1_epi8('\n')));
    add(masks.unprintable, _mm_cmpeq_epi8(printable(c), _mm_setzero_si128()));
    add(masks.tens, _mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(10)), c));
    add(masks.hundreds, _mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(100)), c));
    add(masks.close, _mm_cmpeq_epi8(c, _mm_set1_epi8(')')));
    add(masks.open, _mm_cmpeq_epi8(c, _mm_set1_epi8('(')));
    add(masks.markerC, _mm_cmpeq_epi8(c, _mm_set1_epi8('C')));
    add(masks.markerH, _mm_cmpeq_epi8(c, _mm_set1_epi8('H')));
    add(masks.markerR, _mm_cmpeq_epi8(c, _mm_set1_epi8('R')));
}

KeptBlock keptBlockBy16(const unsigned char *at, bool escapes) {
    KeptBlock block;
    for (unsigned k = 0; k < kKeptBlock; k += kStep) {
        const __m128i c = load(at + k);
        auto add = [k](std::uint64_t &mask, __m128i matches) {
            mask |= static_cast<std::uint64_t>(maskOf(matches)) << k;
        };
        const __m128i lineFeed = _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'));
        const __m128i carriageReturn = _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'));
        // Kept: 10, 13, 32..127 and 129..254 (as signed bytes -127..-2).
        const __m128i high = _mm_and_si128(_mm_cmplt_epi8(c, _mm_set1_epi8(-1)),
                                           _mm_cmpgt_epi8(c, _mm_set1_epi8(-128)));
        add(block.kept, _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(31)), high),
                                     _mm_or_si128(lineFeed, carriageReturn)));
        add(block.carriageReturns, carriageReturn);
        add(block.lineFeeds, lineFeed);
        __m128i special = _mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(kTelnetCommand)));
        if (escapes)
            special = _mm_or_si128(special, _mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(kEscape))));
        add(block.special, special);
    }
    return block;
}

const unsigned char *lastLetterBy16(const unsigned char *from, const unsigned char *to) {
    for (; to - from >= kStep; to -= kStep) {
        const __m128i c = load(to - kStep);
        const __m128i folded = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        if (const unsigned mask = maskOf(_mm_cmpeq_epi8(_mm_min_epu8(folded, _mm_set1_epi8(25)), folded)))
            return to - kStep + (std::bit_width(mask) - 1);
    }
    for (; to > from; --to)
        if (kByteRules[to[-1]].letter)
            return to - 1;
    return nullptr;
}

AnsiBlock ansiBlockBy16(const unsigned char *at, std::int64_t startsBefore, bool &inSequence) {
    BlockMasks masks;
    for (unsigned k = 0; k < kAnsiBlock; k += kStep)
        addMasksOf16(masks, load(at + k), k);
    return resolveBlock(masks, kAnsiBlock, bracketAfter(at, kAnsiBlock, startsBefore), startsBefore,
                        inSequence);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same 32 bytes a step, where the processor has AVX2: the sum is the index pass's hottest loop.
__attribute__((target("avx2"))) std::int64_t convertedLengthBy32(const unsigned char *from,
                                                                const unsigned char *to) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero; // four 64-bit sums
    for (; to - from >= 2 * kStep; from += 2 * kStep) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
        const __m256i shown = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(31)),
                                               _mm256_cmpgt_epi8(_mm256_set1_epi8(127), c));
        const __m256i high = _mm256_cmpgt_epi8(zero, c);
        const __m256i twoDigits = _mm256_or_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(9)), high);
        const __m256i threeDigits = _mm256_or_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(99)), high);
        const __m256i lineFeed = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n'));
        const __m256i marker = _mm256_sub_epi8(
            _mm256_sub_epi8(_mm256_sub_epi8(_mm256_set1_epi8(6), twoDigits), threeDigits),
            _mm256_add_epi8(lineFeed, lineFeed));
        const __m256i length = _mm256_blendv_epi8(marker, _mm256_set1_epi8(1), shown);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(length, zero));
    }
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves))
        + convertedLengthBy16(from, to);
}

// The same 32 bytes a step, with the processor's bit counts.
__attribute__((target("avx2,popcnt"))) AnsiBlock
ansiBlockBy32(const unsigned char *at, std::int64_t startsBefore, bool &inSequence) {
    BlockMasks masks;
    for (unsigned k = 0; k < kAnsiBlock; k += 2 * kStep) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + k));
        auto add = [k](std::uint64_t &mask, __m256i matches) __attribute__((target("avx2"))) {
            mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))) << k;
        };
        add(masks.escape, _mm256_cmpeq_epi8(c, _mm256_set1_epi8(static_cast<char>(kEscape))));
        add(masks.bracket, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('[')));
        const __m256i folded = _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
        add(masks.letter, _mm256_cmpeq_epi8(_mm256_min_epu8(folded, _mm256_set1_epi8(25)), folded));
        add(masks.lineFeed, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n')));
        const __m256i shown = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(31)),
                                               _mm256_cmpgt_epi8(_mm256_set1_epi8(127), c));
        add(masks.unprintable, _mm256_cmpeq_epi8(shown, _mm256_setzero_si256()));
        add(masks.tens, _mm256_cmpeq_epi8(_mm256_max_epu8(c, _mm256_set1_epi8(10)), c));
        add(masks.hundreds, _mm256_cmpeq_epi8(_mm256_max_epu8(c, _mm256_set1_epi8(100)), c));
        add(masks.close, _mm256_cmpeq_epi8(c, _mm256_set1_epi8(')')));
        add(masks.open, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('(')));
        add(masks.markerC, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('C')));
        add(masks.markerH, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('H')));
        add(masks.markerR, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('R')));
    }
    return resolveBlock(masks, kAnsiBlock, bracketAfter(at, kAnsiBlock, startsBefore), startsBefore,
                        inSequence);
}

__attribute__((target("avx2"))) KeptBlock keptBlockBy32(const unsigned char *at, bool escapes) {
    KeptBlock block;
    for (unsigned k = 0; k < kKeptBlock; k += 2 * kStep) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + k));
        auto add = [k](std::uint64_t &mask, __m256i matches) __attribute__((target("avx2"))) {
            mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))) << k;
        };
        const __m256i lineFeed = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n'));
        const __m256i carriageReturn = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\r'));
        const __m256i high = _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(-1), c),
                                              _mm256_cmpgt_epi8(c, _mm256_set1_epi8(-128)));
        add(block.kept, _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(31)), high),
                                        _mm256_or_si256(lineFeed, carriageReturn)));
        add(block.carriageReturns, carriageReturn);
        add(block.lineFeeds, lineFeed);
        __m256i special = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(static_cast<char>(kTelnetCommand)));
        if (escapes)
            special = _mm256_or_si256(special, _mm256_cmpeq_epi8(c, _mm256_set1_epi8(static_cast<char>(kEscape))));
        add(block.special, special);
    }
    return block;
}

__attribute__((target("avx2"))) const unsigned char *lastLetterBy32(const unsigned char *from,
                                                                    const unsigned char *to) {
    for (; to - from >= 2 * kStep; to -= 2 * kStep) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(to - 2 * kStep));
        const __m256i folded = _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
        const __m256i letters = _mm256_cmpeq_epi8(_mm256_min_epu8(folded, _mm256_set1_epi8(25)), folded);
        if (const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(letters)))
            return to - 2 * kStep + (std::bit_width(mask) - 1);
    }
    return lastLetterBy16(from, to);
}
#endif

} // namespace

std::int64_t convertedLength(const unsigned char *from, const unsigned char *to) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        return convertedLengthBy32(from, to);
#endif
    return convertedLengthBy16(from, to);
}

const unsigned char *lastClosing(const unsigned char *from, const unsigned char *to) {
    for (; to - from >= kStep; to -= kStep) {
        const __m128i c = load(to - kStep);
        const __m128i closing = _mm_or_si128(_mm_cmpeq_epi8(printable(c), _mm_setzero_si128()),
                                             _mm_cmpeq_epi8(c, _mm_set1_epi8(')')));
        if (const unsigned mask = maskOf(closing))
            return to - kStep + (std::bit_width(mask) - 1);
    }
    for (; to > from; --to)
        if (kByteRules[to[-1]].closeBack != 0)
            return to - 1;
    return nullptr;
}

const unsigned char *endOfRun(const unsigned char *from, const unsigned char *to, unsigned char c) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
    for (; to - from >= kStep; from += kStep) {
        const unsigned others = ~maskOf(_mm_cmpeq_epi8(load(from), wanted)) & kWholeStep;
        if (others != 0)
            return from + std::countr_zero(others);
    }
    while (from < to && *from == c)
        ++from;
    return from;
}


const unsigned char *findEither(const unsigned char *from, const unsigned char *to,
                                unsigned char a, unsigned char b) {
    const __m128i first = _mm_set1_epi8(static_cast<char>(a));
    const __m128i second = _mm_set1_epi8(static_cast<char>(b));
    for (; to - from >= kStep; from += kStep) {
        const __m128i c = load(from);
        if (const unsigned mask = maskOf(_mm_or_si128(_mm_cmpeq_epi8(c, first), _mm_cmpeq_epi8(c, second))))
            return from + std::countr_zero(mask);
    }
    while (from < to && *from != a && *from != b)
        ++from;
    return from;
}

const unsigned char *lastLetter(const unsigned char *from, const unsigned char *to) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        return lastLetterBy32(from, to);
#endif
    return lastLetterBy16(from, to);
}

AnsiBlock ansiBlock(const unsigned char *at, std::int64_t count, std::int64_t startsBefore,
                    bool &inSequence) {
    if (count == kAnsiBlock) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        static const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
        if (hasAvx2)
            return ansiBlockBy32(at, startsBefore, inSequence);
#endif
    }
    return ansiBlockWithoutAvx2(at, count, startsBefore, inSequence);
}

AnsiBlock ansiBlockWithoutAvx2(const unsigned char *at, std::int64_t count,
                               std::int64_t startsBefore, bool &inSequence) {
    if (count == kAnsiBlock)
        return ansiBlockBy16(at, startsBefore, inSequence);
    return resolveBlock(masksByByte(at, count), count, bracketAfter(at, count, startsBefore),
                        startsBefore, inSequence);
}

KeptBlock keptBlock(const unsigned char *at, bool escapes) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        return keptBlockBy32(at, escapes);
#endif
    return keptBlockBy16(at, escapes);
}

KeptBlock keptBlockWithoutAvx2(const unsigned char *at, bool escapes) {
    return keptBlockBy16(at, escapes);
}

#else

std::int64_t convertedLength(const unsigned char *from, const unsigned char *to) {
    std::int64_t sum = 0;
    for (; from < to; ++from)
        sum += kByteRules[*from].shown.length;
    return sum;
}

const unsigned char *lastClosing(const unsigned char *from, const unsigned char *to) {
    for (; to > from; --to)
        if (kByteRules[to[-1]].closeBack != 0)
            return to - 1;
    return nullptr;
}

const unsigned char *endOfRun(const unsigned char *from, const unsigned char *to, unsigned char c) {
    while (from < to && *from == c)
        ++from;
    return from;
}


const unsigned char *findEither(const unsigned char *from, const unsigned char *to,
                                unsigned char a, unsigned char b) {
    while (from < to && *from != a && *from != b)
        ++from;
    return from;
}

const unsigned char *lastLetter(const unsigned char *from, const unsigned char *to) {
    for (; to > from; --to)
        if (kByteRules[to[-1]].letter)
            return to - 1;
    return nullptr;
}

AnsiBlock ansiBlock(const unsigned char *at, std::int64_t count, std::int64_t startsBefore,
                    bool &inSequence) {
    return resolveBlock(masksByByte(at, count), count, bracketAfter(at, count, startsBefore),
                        startsBefore, inSequence);
}

AnsiBlock ansiBlockWithoutAvx2(const unsigned char *at, std::int64_t count,
                               std::int64_t startsBefore, bool &inSequence) {
    return ansiBlock(at, count, startsBefore, inSequence);
}

KeptBlock keptBlock(const unsigned char *at, bool escapes) {
    KeptBlock block;
    for (std::int64_t i = 0; i < kKeptBlock; ++i) {
        const unsigned char c = at[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        block.kept |= kByteRules[c].kept ? bit : 0;
        block.carriageReturns |= c == '\r' ? bit : 0;
        block.lineFeeds |= c == '\n' ? bit : 0;
        block.special |= c == kTelnetCommand || (escapes && c == kEscape) ? bit : 0;
    }
    return block;
}

KeptBlock keptBlockWithoutAvx2(const unsigned char *at, bool escapes) {
    return keptBlock(at, escapes);
}

#endif

} // namespace quay
