// SPDX-License-Identifier: MIT
// The leading-number reading and the rounding to a whole number.
#include "core/failure.h"
#include "core/leading_number.h"
#include "fuzz_check.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using quay::fuzz::asText;
using quay::fuzz::isAsciiDigit;

// Feeds each input through the leading-number reading, the whole-number reading, the rounding and
// the range test, and compares every result with one worked out another way. The input serves
// first as text, which is read as a decimal and also mined for hex and octal digits, and then its
// first bytes are reused as a raw double and as three integers. The rounding checks depend on the
// nearest-even mode that the entry point sets before anything else runs.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A character that no form of number accepts anywhere; reading always stops at it.
bool endsAnyNumber(char c) {
    // The set joins the characters of all number forms, so a letter such as "e" is left out even
    // where it would stop a particular number. A NUL byte is not in the set and therefore counts
    // as an end.
    return !isBlank(c) && !isAsciiDigit(c) &&
           std::string_view("+-.eE&HhOoabcdefABCDEF").find(c) == std::string_view::npos;
}

std::string withoutBlanks(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (!isBlank(c))
            out += c;
    }
    return out;
}

bool sameValue(double a, double b) {
    return a == b; // neither is ever NaN here; 0 and -0 count as the same
}

// Decimal reading by an independent parser: std::from_chars takes the same pattern, except
// that it knows no "+" and does know "inf" and "nan", which are no numbers here.
std::optional<double> expectedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Testing the character after the sign keeps out "inf" and "nan", and also a second sign:
    // "+-5" has become "-5" here, which from_chars would read as -5, while the expected value is
    // 0.
    if (text.empty() || !(isAsciiDigit(text[0]) || text[0] == '.'))
        return 0.0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A lone "." passes the test above but holds no digits, so it ends here as 0.
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
        return std::nullopt; // overflow or underflow: checked apart
    return negative ? -value : value;
}

void checkReading(const std::string &text) {
    double value = 0;
    try {
        value = quay::readLeadingNumber(text);
    } catch (...) {
        FUZZ_CHECK(false, "ReadLeadingNumber threw");
    }
    FUZZ_CHECK(!std::isnan(value), "ReadLeadingNumber gave NaN");

    const std::string compact = withoutBlanks(text);
    FUZZ_CHECK(sameValue(quay::readLeadingNumber(compact), value), "blanks changed the value");

    // Whatever follows a character that ends every number does not count.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the first such character matters. For "12x34", both "12" and "12x1" must give the
        // value of the whole text.
        if (endsAnyNumber(text[i])) {
            FUZZ_CHECK(sameValue(quay::readLeadingNumber(text.substr(0, i)), value),
                       "text after the number changed the value");
            FUZZ_CHECK(sameValue(quay::readLeadingNumber(text.substr(0, i) + "x1"), value),
                       "garbage appended after the number changed the value");
            break;
        }
    }

    // The test looks at the blank-free text, but the sign goes before the original, so " 5"
    // becomes "- 5" and must still read as -5. Text that already has a sign or starts with "&" is
    // left out, as negation is not simply a prefix there.
    if (!compact.empty() && (isAsciiDigit(compact[0]) || compact[0] == '.')) {
        FUZZ_CHECK(sameValue(quay::readLeadingNumber("-" + text), -value), "minus sign is wrong");
        FUZZ_CHECK(sameValue(quay::readLeadingNumber("+" + text), value), "plus sign is wrong");
    }

    if (compact.empty() || compact[0] != '&') {
        const std::optional<double> expected = expectedDecimal(compact);
        if (expected)
            FUZZ_CHECK(sameValue(value, *expected), "decimal value differs from from_chars");
        else
            FUZZ_CHECK(std::isinf(value) || std::fabs(value) < 1e-300,
                       "out-of-range decimal neither infinite nor vanishing");
    }
}

// Hex and octal digits taken from the input, read with "&H" and "&O" against std::stoull.
void checkRadix(const std::string &text) {
    std::string hex;
    std::string octal;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) && hex.size() < 13) // 52 bits: exact
            hex += c;
        if (c >= '0' && c <= '7' && octal.size() < 17) // 51 bits: exact
            octal += c;
    }
    // std::stoull throws when it finds no digits, so an empty string is handled apart: a bare "&H"
    // must read as 0.
    const double hexExpected =
        hex.empty() ? 0.0 : static_cast<double>(std::stoull(hex, nullptr, 16));
    FUZZ_CHECK(sameValue(quay::readLeadingNumber("&H" + hex), hexExpected), "&H value is wrong");
    FUZZ_CHECK(sameValue(quay::readLeadingNumber(" & h" + hex + "g"), hexExpected),
               "&h with blanks and a following letter is wrong");
    const double octalExpected =
        octal.empty() ? 0.0 : static_cast<double>(std::stoull(octal, nullptr, 8));
    // The 8 is no octal digit and must stop the reading: digits "17" give "&o178", which must
    // still be 15.
    FUZZ_CHECK(sameValue(quay::readLeadingNumber("&o" + octal + "8"), octalExpected),
               "&O value is wrong");
}

// Rounding against the floating-point unit's own halves-to-even rounding.
void checkRounding(double value) {
    std::optional<std::int32_t> rounded;
    try {
        rounded = quay::roundToInt32(value);
    } catch (const quay::Failure &) {
    } catch (...) {
        FUZZ_CHECK(false, "RoundToInt32 threw something other than Failure");
    }
    // The range is tested after rounding, because a tie at the edge can go either way:
    // 2147483647.5 rounds to 2147483648 and must fail, while -2147483648.5 rounds to -2147483648
    // and fits.
    const bool fits = std::isfinite(value) &&
                      std::nearbyint(value) >= std::numeric_limits<std::int32_t>::min() &&
                      std::nearbyint(value) <= std::numeric_limits<std::int32_t>::max();
    FUZZ_CHECK(rounded.has_value() == fits,
               "RoundToInt32 failed where it must not, or did not fail");
    // Converting a double outside the target range to an integer is undefined, so the cast is made
    // only when the value fits.
    if (fits)
        FUZZ_CHECK(*rounded == static_cast<std::int32_t>(std::nearbyint(value)),
                   "RoundToInt32 rounded wrongly");
}

void checkWholeNumber(const std::string &text) {
    std::optional<std::int32_t> whole;
    try {
        whole = quay::readWholeNumber(text);
    } catch (const quay::Failure &) {
    }
    // A Failure leaves either optional empty, so the comparison also demands that both routes fail
    // on the same texts.
    std::optional<std::int32_t> expected;
    try {
        expected = quay::roundToInt32(quay::readLeadingNumber(text));
    } catch (const quay::Failure &) {
    }
    FUZZ_CHECK(whole == expected, "ReadWholeNumber is not reading then rounding");
}

void checkInRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    FUZZ_CHECK(quay::inRange(value, low, high) == (low <= value && value <= high),
               "InRange is wrong");
    FUZZ_CHECK(quay::inRange(value, value, value), "InRange excludes its ends");
    if (low > high)
        FUZZ_CHECK(!quay::inRange(value, low, high), "InRange true for an empty range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    // std::nearbyint follows the current rounding mode; in an upward mode it would turn 2.5 into 3
    // instead of 2 and spoil the expected values.
    std::fesetround(FE_TONEAREST);
    const std::string text = asText(data, size);
    checkReading(text);
    checkRadix(text);
    checkWholeNumber(text);
    checkRounding(quay::readLeadingNumber(text));

    // The first bytes read as a double and as integers reach values no text gives quickly.
    if (size >= sizeof(double)) {
        // Any bit pattern can arrive here, including NaN and the infinities, for which the
        // rounding must throw Failure.
        double raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        checkRounding(raw);
        checkRounding(raw + 0.5);
        // Builds exact ties while the magnitude leaves room for a half: 2.3 gives 2.5, which
        // rounds to 2, and 3.7 gives 3.5, which rounds to 4.
        checkRounding(std::floor(raw) + 0.5);
    }
    if (size >= 3 * sizeof(std::int32_t)) {
        std::int32_t numbers[3];
        std::memcpy(numbers, data, sizeof numbers);
        // The bounds are passed unsorted, so that empty ranges with low above high are tried too.
        checkInRange(numbers[0], numbers[1], numbers[2]);
    }
    return 0;
}
