// SPDX-License-Identifier: MIT
#include "core/byte_runs.h"

#include "core/byte_rules.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quay {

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

} // namespace

std::int64_t convertedLength(const unsigned char *from, const unsigned char *to) {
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

#endif

} // namespace quay
