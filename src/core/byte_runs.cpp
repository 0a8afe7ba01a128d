// SPDX-License-Identifier: MIT
#include "core/byte_runs.h"

#include "core/byte_classes.h"
#include "core/byte_rules.h"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace quay {

namespace {

// The bytes of a Hide ANSI Codes block by kind, a bit each (bit i: the byte at + i).
struct BlockMasks {
    std::uint64_t escape = 0;
    std::uint64_t bracket = 0;     // what follows the escape that starts a sequence
    std::uint64_t letter = 0;      // what ends a sequence
    std::uint64_t lineFeed = 0;
    std::uint64_t unprintable = 0; // shown as a marker
    // This and hundreds go by the byte's value alone, so a byte shown as itself can have them set
    // too. shownLength masks them with unprintable before counting.
    std::uint64_t tens = 0;        // a marker of two digits or more
    std::uint64_t hundreds = 0;    // a marker of three digits
};

// Count may be at most 64, since the shift by i has no defined result past bit 63. Bits from count
// up stay 0, as in a block the vector scans have filled whole.
BlockMasks masksByByte(const unsigned char *at, std::int64_t count) {
    BlockMasks masks;
    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned char c = at[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        masks.escape |= c == kEscape ? bit : 0;
        masks.bracket |= c == kAnsiBracket ? bit : 0;
        masks.letter |= kByteRules[c].letter ? bit : 0;
        masks.lineFeed |= c == '\n' ? bit : 0;
        masks.unprintable |= showsAsItself(c) ? 0 : bit;
        masks.tens |= c >= kMarkerLengths.twoDigitsFrom ? bit : 0;
        masks.hundreds |= c >= kMarkerLengths.threeDigitsFrom ? bit : 0;
    }
    return masks;
}

// Bits 0 .. n - 1.
constexpr std::uint64_t lowBits(std::int64_t n) {
    // Shifting a 64-bit value by 64 is undefined, so a full mask is a case of its own. Callers
    // also pass limits below 0 or past the block, which give no bits or all of them. lowBits(3) is
    // 0b111.
    return n >= 64 ? ~std::uint64_t{0} : n <= 0 ? 0 : (std::uint64_t{1} << n) - 1;
}

// The bit functions below are inlined into each scan, so that their counts use the processor's
// own instructions where it has them.

// The bytes of a block that Hide ANSI Codes removes, as ansiRemoves finds them byte by byte:
// each escape and bracket that may start a sequence removes itself and everything up to the next
// letter.
[[gnu::always_inline]] inline std::uint64_t removedBytes(const BlockMasks &masks, std::int64_t count,
                                                         bool bracketAfter, std::int64_t startsBefore,
                                                         bool &inSequence) {
    // Bits past the block's end must stay out of letters and starts, or a short block would report
    // sequences in bytes it does not have.
    const std::uint64_t valid = lowBits(count);
    const std::uint64_t letters = masks.letter & valid;
    // Moved down one place, bit i says that the byte after byte i is a bracket: an escape at 2
    // with its bracket at 3 turns 0b1000 into 0b100, which lines up with the escape. The last
    // byte's successor lies outside the block, so bracketAfter supplies that bit.
    const std::uint64_t bracketNext = (masks.bracket >> 1)
        | (bracketAfter ? std::uint64_t{1} << (count - 1) : 0);
    std::uint64_t starts = masks.escape & bracketNext & valid & lowBits(startsBefore);
    std::uint64_t removed = 0;
    // A sequence carried in from the block before owns the bytes up to and including the first
    // letter. With no letter here the whole block goes, and inSequence stays true for the next
    // one.
    if (inSequence) {
        if (letters == 0)
            return valid;
        removed = lowBits(std::countr_zero(letters) + 1);
        // An escape inside the carried sequence is part of it and must not start another.
        starts &= ~removed;
        inSequence = false;
    }
    while (starts != 0) {
        const int start = std::countr_zero(starts);
        // Letters past the start. For a start at bit 63 the mask is full and nothing is left, so
        // the sequence counts as running on.
        const std::uint64_t after = letters & ~lowBits(start + 1);
        if (after == 0) {
            inSequence = true;
            return removed | (valid & ~lowBits(start));
        }
        // With an escape at 0, a bracket at 1, two digits and a letter at 4, after has bit 4
        // lowest, through is lowBits(5), and bits 0 to 4 are removed.
        const std::uint64_t through = lowBits(std::countr_zero(after) + 1);
        removed |= through & ~lowBits(start);
        // Drops this start along with those the sequence swallowed. At least one bit goes each
        // time round, so the loop ends.
        starts &= ~through;
    }
    return removed;
}

// The characters that the bytes of a block at `bytes` show as.
[[gnu::always_inline]] inline std::int64_t shownLength(const BlockMasks &masks, std::uint64_t bytes) {
    // Every byte counts 1 from the first popcount, so a marker adds oneDigit - 1, then one more
    // for a second digit and one more for a third: a three-digit marker comes to oneDigit + 2. A
    // line feed adds its line break on top.
    const std::uint64_t markers = bytes & masks.unprintable;
    return std::popcount(bytes) + (kMarkerLengths.oneDigit - 1) * std::popcount(markers)
        + std::popcount(markers & masks.tens) + std::popcount(markers & masks.hundreds)
        + kMarkerLengths.lineBreak * std::popcount(bytes & masks.lineFeed);
}

// The line feeds among the bytes a block shows (valid: the block's bytes).
[[gnu::always_inline]] inline void addLineEnds(AnsiBlock &block, const BlockMasks &masks,
                                               std::uint64_t valid, std::uint64_t shown) {
    std::uint64_t lineFeeds = masks.lineFeed & shown;
    // The block's line fields keep their zeros; lineEnds at 0 tells the caller that the other
    // three hold no positions.
    if (lineFeeds == 0)
        return;
    block.lineEnds = std::popcount(lineFeeds);
    if (shown == valid && (masks.unprintable & ~masks.lineFeed & valid) == 0) {
        // Nothing removed and every byte but the line feeds a character: a line's length is
        // the distance between its line feeds, which short lines make many.
        const int first = std::countr_zero(lineFeeds);
        // For "ab\ncd\n" first is 2 and last is 5. The run between them is bits 3 and 4, so
        // longestInside is 2 + kLineFeedMarker, and lastLineStart is 6 plus kLineFeedShown - 1 for
        // each of the two line feeds, which take one byte but show as more characters.
        const int last = 63 - std::countl_zero(lineFeeds);
        block.firstLineEnd = first;
        if (block.lineEnds > 1)
            block.longestInside = longestRun(lowBits(last) & ~lowBits(first + 1) & ~lineFeeds, block.lineEnds)
                + kLineFeedMarker;
        block.lastLineStart = last + 1 + (kLineFeedShown - 1) * block.lineEnds;
        return;
    }
    // Here bytes and characters no longer match, so a position is the shown length of all the
    // bytes left below the line feed.
    block.firstLineEnd = shownLength(masks, shown & lowBits(std::countr_zero(lineFeeds)));
    std::int64_t lineStart = block.firstLineEnd + kLineFeedShown;
    // lineFeeds & (lineFeeds - 1) clears the lowest set bit, which takes the line feeds in order,
    // starting from the second.
    for (lineFeeds &= lineFeeds - 1; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
        const std::int64_t marker = shownLength(masks, shown & lowBits(std::countr_zero(lineFeeds)));
        // Both positions count from the block's start, so their difference is the line's length.
        // It includes the marker of the line feed that ends it but not the line break after that,
        // as on the fast path above.
        block.longestInside = std::max(block.longestInside, marker + kLineFeedMarker - lineStart);
        lineStart = marker + kLineFeedShown;
    }
    block.lastLineStart = lineStart;
}

// What a block of count bytes with these masks leaves and shows.
[[gnu::always_inline]] inline AnsiBlock resolveBlock(const BlockMasks &masks, std::int64_t count,
                                                     bool bracketAfter, std::int64_t startsBefore,
                                                     bool inSequence) {
    const std::uint64_t valid = lowBits(count);
    // removedBytes also updates inSequence, here a local copy, to the state at the block's end. It
    // has to run before endsInSequence is set from it.
    const std::uint64_t shown = valid & ~removedBytes(masks, count, bracketAfter, startsBefore, inSequence);
    AnsiBlock block;
    block.endsInSequence = inSequence;
    block.shownLength = shownLength(masks, shown);
    addLineEnds(block, masks, valid, shown);
    return block;
}

// Whether a sequence may start at at[count - 1] with its bracket right after the block.
bool bracketAfter(const unsigned char *at, std::int64_t count, std::int64_t startsBefore) {
    // The order of the two tests matters: at[count] is past the block, and is read only when
    // startsBefore says a sequence may start at the last byte, which means that the piece goes on
    // beyond it.
    return count - 1 < startsBefore && at[count] == kAnsiBracket;
}

} // namespace

#if defined(__SSE2__)

namespace {

// The vector scans, 16 bytes a step and, where the processor has AVX2, 32: each test of a byte
// class is made from the ranges byte_classes.h reads off the rules, as 0xFF for a byte in the
// class and 0 for one outside.

constexpr std::ptrdiff_t kStep = 16;
// A step's mask fills the low 16 bits of an unsigned; this cuts off the upper ones that a
// complement sets.
constexpr unsigned kWholeStep = 0xFFFF;

// The bytes with at least a two-digit marker, and with a three-digit one.
constexpr ByteRange kTwoDigits{kMarkerLengths.twoDigitsFrom, 255};
constexpr ByteRange kThreeDigits{kMarkerLengths.threeDigitsFrom, 255};

// The unaligned load, as a stretch may begin at any address.
__m128i load(const unsigned char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }
__m128i splat(int c) { return _mm_set1_epi8(static_cast<char>(c)); }
__m128i equal(__m128i c, unsigned char value) { return _mm_cmpeq_epi8(c, splat(value)); }

template <ByteRange R>
[[gnu::always_inline]] inline __m128i within(__m128i c) {
    // SSE2 compares bytes for order only as signed values, so the unsigned tests use min and max:
    // min(c, high) equals c just when c <= high. The last signed form works for 128 up to high:
    // with high 159 the bound is -96, and 159, which is -97 as a signed byte, passes while 160,
    // which is -96, does not.
    if constexpr (R.low == R.high)
        return equal(c, R.low);
    else if constexpr (R.low == 0)
        return _mm_cmpeq_epi8(_mm_min_epu8(c, splat(R.high)), c);
    else if constexpr (R.high == 255)
        return _mm_cmpeq_epi8(_mm_max_epu8(c, splat(R.low)), c);
    else if constexpr (R.high == 127) // compared as signed bytes, 128..255 are below 0
        return _mm_cmpgt_epi8(c, splat(R.low - 1));
    else if constexpr (R.low == 128)
        return _mm_cmpgt_epi8(splat(R.high - 255), c);
    else {
        // The subtraction wraps, so bytes below low land high and a single upper bound tests both
        // ends. For 65 to 90, 70 becomes 5 and passes against 25, while 64 becomes 255 and fails.
        const __m128i offset = _mm_sub_epi8(c, splat(R.low));
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, splat(R.high - R.low)), offset);
    }
}

// Unfolds into one test per range at compile time, joined by or. Ranges must hold at least one
// range, as a fold over | has no value for an empty pack.
template <const auto &Ranges, std::size_t... K>
[[gnu::always_inline]] inline __m128i withinAny(__m128i c, std::index_sequence<K...>) {
    return (within<Ranges[K]>(c) | ...);
}

template <const auto &Ranges>
[[gnu::always_inline]] inline __m128i withinAny(__m128i c) {
    return withinAny<Ranges>(c, std::make_index_sequence<Ranges.size()>{});
}

// Setting kLetters.bit first brings upper and lower case together, so one range test does for
// both.
__m128i isLetter(__m128i c) { return within<kLetters.range>(_mm_or_si128(c, splat(kLetters.bit))); }

// Comparing with zero inverts the match, which works because a lane holds either 0 or 0xFF.
__m128i isNotShownAsItself(__m128i c) {
    return _mm_cmpeq_epi8(withinAny<kShownAsItself>(c), _mm_setzero_si128());
}

// kByteRules[c].shown.length of each byte.
__m128i shownLengths(__m128i c) {
    // Subtracting a match therefore adds 1: a byte in both digit ranges gets oneDigit + 2. The
    // line break is added only in lanes that hold a line feed.
    const __m128i marker = _mm_add_epi8( // a mask of 0xFF is -1
        _mm_sub_epi8(_mm_sub_epi8(splat(kMarkerLengths.oneDigit), within<kTwoDigits>(c)), within<kThreeDigits>(c)),
        _mm_and_si128(equal(c, '\n'), splat(kMarkerLengths.lineBreak)));
    // SSE2 has no blend, so and with andnot picks between the two: 1 where the byte shows as
    // itself, the marker's length elsewhere.
    const __m128i shown = withinAny<kShownAsItself>(c);
    return _mm_or_si128(_mm_and_si128(shown, splat(1)), _mm_andnot_si128(shown, marker));
}

// One bit per byte of the step, the first byte in the lowest bit.
unsigned maskOf(__m128i matches) { return static_cast<unsigned>(_mm_movemask_epi8(matches)); }

// Widened to 64 bits before the shift, since the steps at 32 and 48 would otherwise fall outside a
// 32-bit value.
void addBits(std::uint64_t &mask, __m128i matches, unsigned shift) {
    mask |= static_cast<std::uint64_t>(maskOf(matches)) << shift;
}

// The masks of a step of 16 bytes, shifted to their place in the block.
void addMasks(BlockMasks &masks, __m128i c, unsigned shift) {
    addBits(masks.escape, equal(c, kEscape), shift);
    addBits(masks.bracket, equal(c, kAnsiBracket), shift);
    addBits(masks.letter, isLetter(c), shift);
    addBits(masks.lineFeed, equal(c, '\n'), shift);
    addBits(masks.unprintable, isNotShownAsItself(c), shift);
    addBits(masks.tens, within<kTwoDigits>(c), shift);
    addBits(masks.hundreds, within<kThreeDigits>(c), shift);
}

// Escapes adds the escape byte to special; without it only kTelnetCommand is marked there.
void addKeptMasks(KeptBlock &block, __m128i c, unsigned shift, bool escapes) {
    addBits(block.kept, withinAny<kKept>(c), shift);
    addBits(block.carriageReturns, equal(c, '\r'), shift);
    addBits(block.lineFeeds, equal(c, '\n'), shift);
    const __m128i telnet = equal(c, kTelnetCommand);
    addBits(block.special, escapes ? _mm_or_si128(telnet, equal(c, kEscape)) : telnet, shift);
}

std::int64_t convertedLengthBy16(const unsigned char *from, const unsigned char *to) {
    const __m128i zero = _mm_setzero_si128();
    // _mm_sad_epu8 against zero adds up the eight byte lengths of each half into a 64-bit lane, so
    // the byte-sized lengths have no chance to overflow however long the stretch is.
    __m128i sums = zero; // two 64-bit sums
    for (; to - from >= kStep; from += kStep)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(shownLengths(load(from)), zero));
    // Joins the two lanes. Up to 15 bytes can remain, and those go through the table: 40 bytes
    // take two steps and then 8 lookups.
    std::int64_t sum = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    for (; from < to; ++from)
        sum += kByteRules[*from].shown.length;
    return sum;
}

// Reads all kKeptBlock bytes in four steps and takes no count, so the caller must have that many
// readable at `at`.
KeptBlock keptBlockBy16(const unsigned char *at, bool escapes) {
    KeptBlock block;
    for (unsigned k = 0; k < kKeptBlock; k += kStep)
        addKeptMasks(block, load(at + k), k, escapes);
    return block;
}

const unsigned char *lastLetterBy16(const unsigned char *from, const unsigned char *to) {
    // Walks back from the end, so the first step with a match holds the last letter, at its
    // highest set bit: mask 0b100100 has a bit width of 6, which gives byte 5 of the step.
    for (; to - from >= kStep; to -= kStep)
        if (const unsigned mask = maskOf(isLetter(load(to - kStep))))
            return to - kStep + (std::bit_width(mask) - 1);
    // What is left is the front of the stretch, shorter than a step.
    for (; to > from; --to)
        if (kByteRules[to[-1]].letter)
            return to - 1;
    return nullptr;
}

// For whole blocks only: four steps read kAnsiBlock bytes whatever the caller's count, so shorter
// blocks go through masksByByte instead.
AnsiBlock ansiBlockBy16(const unsigned char *at, std::int64_t startsBefore, bool inSequence) {
    BlockMasks masks;
    for (unsigned k = 0; k < kAnsiBlock; k += kStep)
        addMasks(masks, load(at + k), k);
    return resolveBlock(masks, kAnsiBlock, bracketAfter(at, kAnsiBlock, startsBefore), startsBefore,
                        inSequence);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same tests 32 bytes a step, where the processor has AVX2.

[[gnu::target("avx2")]] __m256i load32(const unsigned char *at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}
// The target attribute compiles these functions for AVX2 whatever the rest of the file is built
// for. They may run only after the processor check in the public functions below.
[[gnu::target("avx2")]] __m256i splat32(int c) { return _mm256_set1_epi8(static_cast<char>(c)); }
[[gnu::target("avx2")]] __m256i equal(__m256i c, unsigned char value) { return _mm256_cmpeq_epi8(c, splat32(value)); }

template <ByteRange R>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i within(__m256i c) {
    // The cases and their order match the 16-byte form, and the two must change together, or
    // results would depend on the processor.
    if constexpr (R.low == R.high)
        return equal(c, R.low);
    else if constexpr (R.low == 0)
        return _mm256_cmpeq_epi8(_mm256_min_epu8(c, splat32(R.high)), c);
    else if constexpr (R.high == 255)
        return _mm256_cmpeq_epi8(_mm256_max_epu8(c, splat32(R.low)), c);
    else if constexpr (R.high == 127) // compared as signed bytes, 128..255 are below 0
        return _mm256_cmpgt_epi8(c, splat32(R.low - 1));
    else if constexpr (R.low == 128)
        return _mm256_cmpgt_epi8(splat32(R.high - 255), c);
    else {
        const __m256i offset = _mm256_sub_epi8(c, splat32(R.low));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, splat32(R.high - R.low)), offset);
    }
}

template <const auto &Ranges, std::size_t... K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i withinAny(__m256i c, std::index_sequence<K...>) {
    return (within<Ranges[K]>(c) | ...);
}

template <const auto &Ranges>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i withinAny(__m256i c) {
    return withinAny<Ranges>(c, std::make_index_sequence<Ranges.size()>{});
}

[[gnu::target("avx2")]] __m256i isLetter(__m256i c) {
    return within<kLetters.range>(_mm256_or_si256(c, splat32(kLetters.bit)));
}

[[gnu::target("avx2")]] __m256i isNotShownAsItself(__m256i c) {
    return _mm256_cmpeq_epi8(withinAny<kShownAsItself>(c), _mm256_setzero_si256());
}

[[gnu::target("avx2")]] __m256i shownLengths(__m256i c) {
    const __m256i marker = _mm256_add_epi8(
        _mm256_sub_epi8(_mm256_sub_epi8(splat32(kMarkerLengths.oneDigit), within<kTwoDigits>(c)),
                        within<kThreeDigits>(c)),
        _mm256_and_si256(equal(c, '\n'), splat32(kMarkerLengths.lineBreak)));
    // The blend takes 1 in lanes whose match is 0xFF and the marker's length in the others.
    return _mm256_blendv_epi8(marker, splat32(1), withinAny<kShownAsItself>(c));
}

// The movemask result is an int whose sign bit is set when byte 31 matches. Going through uint32_t
// keeps that sign from spreading into the upper 32 bits, which belong to the block's other step.
[[gnu::target("avx2")]] std::uint64_t maskOf(__m256i matches) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(matches));
}

[[gnu::target("avx2")]] void addBits(std::uint64_t &mask, __m256i matches, unsigned shift) {
    mask |= maskOf(matches) << shift;
}

[[gnu::target("avx2")]] void addMasks(BlockMasks &masks, __m256i c, unsigned shift) {
    addBits(masks.escape, equal(c, kEscape), shift);
    addBits(masks.bracket, equal(c, kAnsiBracket), shift);
    addBits(masks.letter, isLetter(c), shift);
    addBits(masks.lineFeed, equal(c, '\n'), shift);
    addBits(masks.unprintable, isNotShownAsItself(c), shift);
    addBits(masks.tens, within<kTwoDigits>(c), shift);
    addBits(masks.hundreds, within<kThreeDigits>(c), shift);
}

[[gnu::target("avx2")]] void addKeptMasks(KeptBlock &block, __m256i c, unsigned shift, bool escapes) {
    addBits(block.kept, withinAny<kKept>(c), shift);
    addBits(block.carriageReturns, equal(c, '\r'), shift);
    addBits(block.lineFeeds, equal(c, '\n'), shift);
    const __m256i telnet = equal(c, kTelnetCommand);
    addBits(block.special, escapes ? _mm256_or_si256(telnet, equal(c, kEscape)) : telnet, shift);
}

// The sum is the index pass's hottest loop.
[[gnu::target("avx2")]] std::int64_t convertedLengthBy32(const unsigned char *from, const unsigned char *to) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero; // four 64-bit sums
    for (; to - from >= 2 * kStep; from += 2 * kStep)
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(shownLengths(load32(from)), zero));
    // Adds the upper two sums to the lower two, which leaves the same two-lane total to join as in
    // the 16-byte scan.
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const std::int64_t sum = _mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves));
    // The 16-byte steps that finish it do not pay for the upper halves left in use.
    _mm256_zeroupper();
    // from has moved past the whole 32-byte steps, so the 16-byte scan counts just the rest, at
    // most 31 bytes.
    return sum + convertedLengthBy16(from, to);
}

// With the processor's bit counts too.
[[gnu::target("avx2,popcnt")]] AnsiBlock ansiBlockBy32(const unsigned char *at, std::int64_t startsBefore,
                                                               bool inSequence) {
    BlockMasks masks;
    for (unsigned k = 0; k < kAnsiBlock; k += 2 * kStep)
        addMasks(masks, load32(at + k), k);
    return resolveBlock(masks, kAnsiBlock, bracketAfter(at, kAnsiBlock, startsBefore), startsBefore,
                        inSequence);
}

[[gnu::target("avx2")]] KeptBlock keptBlockBy32(const unsigned char *at, bool escapes) {
    KeptBlock block;
    for (unsigned k = 0; k < kKeptBlock; k += 2 * kStep)
        addKeptMasks(block, load32(at + k), k, escapes);
    return block;
}

// The same backward walk in steps of 32. Once fewer bytes than that remain, to marks the end of
// the unsearched front, which the 16-byte scan finishes.
[[gnu::target("avx2")]] const unsigned char *lastLetterBy32(const unsigned char *from, const unsigned char *to) {
    for (; to - from >= 2 * kStep; to -= 2 * kStep)
        if (const std::uint64_t mask = maskOf(isLetter(load32(to - 2 * kStep))))
            return to - 2 * kStep + (std::bit_width(mask) - 1);
    _mm256_zeroupper();
    return lastLetterBy16(from, to);
}

#endif

} // namespace

std::int64_t convertedLength(const unsigned char *from, const unsigned char *to) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Asked once, on the first call, and kept; later calls pay only for the test.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        return convertedLengthBy32(from, to);
#endif
    return convertedLengthBy16(from, to);
}

std::int64_t convertedLengthWithoutAvx2(const unsigned char *from, const unsigned char *to) {
    return convertedLengthBy16(from, to);
}

const unsigned char *endOfRun(const unsigned char *from, const unsigned char *to, unsigned char c) {
    for (; to - from >= kStep; from += kStep) {
        // Bits of the bytes that differ from c. If the run breaks at byte 3, the match mask is
        // 0xFFF7, the complement cut to 16 bits is 0x0008, and its trailing zeros give 3.
        const unsigned others = ~maskOf(equal(load(from), c)) & kWholeStep;
        if (others != 0)
            return from + std::countr_zero(others);
    }
    while (from < to && *from == c)
        ++from;
    return from;
}

const unsigned char *findEither(const unsigned char *from, const unsigned char *to,
                                unsigned char a, unsigned char b) {
    for (; to - from >= kStep; from += kStep) {
        const __m128i c = load(from);
        // The lowest set bit is the earliest match, whichever of the two values it is.
        if (const unsigned mask = maskOf(_mm_or_si128(equal(c, a), equal(c, b))))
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

const unsigned char *lastLetterWithoutAvx2(const unsigned char *from, const unsigned char *to) {
    return lastLetterBy16(from, to);
}

AnsiBlock ansiBlock(const unsigned char *at, std::int64_t count, std::int64_t startsBefore,
                    bool inSequence) {
    // The vector forms load a full block, so a shorter one, such as the end of a piece, must not
    // reach them: they would read past it.
    if (count == kAnsiBlock) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // Both features are checked because ansiBlockBy32 is compiled to use both.
        static const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
        if (hasAvx2)
            return ansiBlockBy32(at, startsBefore, inSequence);
#endif
    }
    return ansiBlockWithoutAvx2(at, count, startsBefore, inSequence);
}

AnsiBlock ansiBlockWithoutAvx2(const unsigned char *at, std::int64_t count,
                               std::int64_t startsBefore, bool inSequence) {
    if (count == kAnsiBlock)
        return ansiBlockBy16(at, startsBefore, inSequence);
    // The short block's masks are built a byte at a time, but go through the same resolveBlock, so
    // both routes follow one set of rules.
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

// Without SSE2 the table lookup is the whole method. The vector scans have to give this same sum.
std::int64_t convertedLength(const unsigned char *from, const unsigned char *to) {
    std::int64_t sum = 0;
    for (; from < to; ++from)
        sum += kByteRules[*from].shown.length;
    return sum;
}

// This build has a single form, so the WithoutAvx2 names here just call the plain ones.
std::int64_t convertedLengthWithoutAvx2(const unsigned char *from, const unsigned char *to) {
    return convertedLength(from, to);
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

// to stays one past the byte being tested, so an empty stretch reads nothing and gives nullptr.
const unsigned char *lastLetter(const unsigned char *from, const unsigned char *to) {
    for (; to > from; --to)
        if (kByteRules[to[-1]].letter)
            return to - 1;
    return nullptr;
}

const unsigned char *lastLetterWithoutAvx2(const unsigned char *from, const unsigned char *to) {
    return lastLetter(from, to);
}

AnsiBlock ansiBlock(const unsigned char *at, std::int64_t count, std::int64_t startsBefore,
                    bool inSequence) {
    return resolveBlock(masksByByte(at, count), count, bracketAfter(at, count, startsBefore),
                        startsBefore, inSequence);
}

AnsiBlock ansiBlockWithoutAvx2(const unsigned char *at, std::int64_t count,
                               std::int64_t startsBefore, bool inSequence) {
    return ansiBlock(at, count, startsBefore, inSequence);
}

// Reads kKeptBlock bytes, like the vector forms, so callers need not know which build they are in.
KeptBlock keptBlock(const unsigned char *at, bool escapes) {
    KeptBlock block;
    for (std::int64_t i = 0; i < kKeptBlock; ++i) {
        const unsigned char c = at[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        block.kept |= kByteRules[c].kept ? bit : 0;
        block.carriageReturns |= c == '\r' ? bit : 0;
        block.lineFeeds |= c == '\n' ? bit : 0;
        // The conditional binds looser than ||, so the bit is set when either test holds.
        block.special |= c == kTelnetCommand || (escapes && c == kEscape) ? bit : 0;
    }
    return block;
}

KeptBlock keptBlockWithoutAvx2(const unsigned char *at, bool escapes) {
    return keptBlock(at, escapes);
}

#endif

} // namespace quay
