// SPDX-License-Identifier: MIT
#include "core/byte_runs.h"

#include "core/byte_rules.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace quay {

#if defined(__SSE2__)

namespace {

// Measures and searches stretches of bytes with vector compares, then finishes what is left one
// byte at a time. The length sum builds a length for each byte and adds them up; the searches turn
// a compare into a bit mask and take a position from its lowest or highest set bit. A vector load
// happens only while a whole step remains, so nothing outside [from, to) is read. Builds without
// SSE2 get plain loops with the same results.
constexpr std::ptrdiff_t kStep = 16;

__m128i load(const unsigned char *at) {
    // The unaligned load is needed because a scan may start at any address.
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
        // A three-digit value sets both masks, so each mask adds one character. Without high,
        // 128..255 would compare as negative and count as one digit.
        const __m128i twoDigits = _mm_or_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(9)), high);
        const __m128i threeDigits = _mm_or_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(99)), high);
        const __m128i lineFeed = _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'));
        // Starts from the 6 characters of a one-digit marker: 7 gives 6, 27 gives 7, 200 gives 8,
        // and 10 gives 6 + 1 + 2 = 9.
        const __m128i marker = _mm_sub_epi8(
            _mm_sub_epi8(_mm_sub_epi8(_mm_set1_epi8(6), twoDigits), threeDigits),
            _mm_add_epi8(lineFeed, lineFeed));
        const __m128i length =
            _mm_or_si128(_mm_and_si128(shown, _mm_set1_epi8(1)), _mm_andnot_si128(shown, marker));
        // The byte lengths are summed into two 64-bit halves at each step, at most 8 * 9 = 72 per
        // half, so no byte-sized sum can overflow.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(length, zero));
    }
    std::int64_t sum = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    for (; from < to; ++from)
        sum += kByteRules[*from].shown.length;
    return sum;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same 32 bytes a step, where the processor has AVX2: the sum is the index pass's hottest loop.
__attribute__((target("avx2"))) std::int64_t convertedLengthBy32(const unsigned char *from,
                                                                const unsigned char *to) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero; // four 64-bit sums
    for (; to - from >= 2 * kStep; from += 2 * kStep) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
        // AVX2 has no less-than compare for bytes, so the upper bound is tested with its operands
        // swapped.
        const __m256i shown = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(31)),
                                               _mm256_cmpgt_epi8(_mm256_set1_epi8(127), c));
        const __m256i high = _mm256_cmpgt_epi8(zero, c);
        const __m256i twoDigits = _mm256_or_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(9)), high);
        const __m256i threeDigits = _mm256_or_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(99)), high);
        const __m256i lineFeed = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n'));
        const __m256i marker = _mm256_sub_epi8(
            _mm256_sub_epi8(_mm256_sub_epi8(_mm256_set1_epi8(6), twoDigits), threeDigits),
            _mm256_add_epi8(lineFeed, lineFeed));
        // The blend takes 1 where the top bit of a shown byte is set and the marker length
        // elsewhere.
        const __m256i length = _mm256_blendv_epi8(marker, _mm256_set1_epi8(1), shown);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(length, zero));
    }
    // Folds four sums into two, then into one. The up to 31 bytes left over go through the
    // narrower loop, which from has already been advanced to.
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves))
        + convertedLengthBy16(from, to);
}
#endif

} // namespace

std::int64_t convertedLength(const unsigned char *from, const unsigned char *to) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Asked once, on the first call. The check must come before the wide version runs, as a
    // processor without AVX2 cannot execute its instructions.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        return convertedLengthBy32(from, to);
#endif
    return convertedLengthBy16(from, to);
}

const unsigned char *lastClosing(const unsigned char *from, const unsigned char *to) {
    // Walks back from the end, so the first step with a match holds the last one in the range.
    for (; to - from >= kStep; to -= kStep) {
        const __m128i c = load(to - kStep);
        const __m128i closing = _mm_or_si128(_mm_cmpeq_epi8(printable(c), _mm_setzero_si128()),
                                             _mm_cmpeq_epi8(c, _mm_set1_epi8(')')));
        // The highest set bit is the latest byte: with bits 3 and 9 set, bit_width is 10 and the
        // result is byte 9 of the step.
        if (const unsigned mask = maskOf(closing))
            return to - kStep + (std::bit_width(mask) - 1);
    }
    // Fewer than 16 bytes remain here, at the front of the range.
    for (; to > from; --to)
        if (kByteRules[to[-1]].closeBack != 0)
            return to - 1;
    return nullptr;
}

const unsigned char *endOfRun(const unsigned char *from, const unsigned char *to, unsigned char c) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
    for (; to - from >= kStep; from += kStep) {
        // Inverting also sets the bits above the 16 in use. Unless they are cleared, a step made
        // up wholly of c would look like the end of the run.
        const unsigned others = ~maskOf(_mm_cmpeq_epi8(load(from), wanted)) & kWholeStep;
        if (others != 0)
            return from + std::countr_zero(others);
    }
    // Also settles an empty range, for which from is returned unchanged.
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
        // The lowest set bit is the earliest match, whichever of the two values it is.
        if (const unsigned mask = maskOf(_mm_or_si128(_mm_cmpeq_epi8(c, first), _mm_cmpeq_epi8(c, second))))
            return from + std::countr_zero(mask);
    }
    while (from < to && *from != a && *from != b)
        ++from;
    return from;
}

#else

std::int64_t convertedLength(const unsigned char *from, const unsigned char *to) {
    std::int64_t sum = 0;
    for (; from < to; ++from)
        sum += kByteRules[*from].shown.length;
    return sum;
}

const unsigned char *lastClosing(const unsigned char *from, const unsigned char *to) {
    // to stays one past the byte being tested, so an empty range reads nothing.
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

#endif

} // namespace quay
