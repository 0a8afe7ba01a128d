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

using quay::fuzz::AsText;
using quay::fuzz::IsAsciiDigit;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A character that no form of number accepts anywhere; reading always stops at it.
bool EndsAnyNumber(char c) {
    return !IsBlank(c) && !IsAsciiDigit(c) &&
           std::string_view("+-.eE&HhOoabcdefABCDEF").find(c) == std::string_view::npos;
}

std::string WithoutBlanks(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (!IsBlank(c))
            out += c;
    }
    return out;
}

bool SameValue(double a, double b) {
    return a == b; // neither is ever NaN here; 0 and -0 count as the same
}

// Decimal reading by an independent parser: std::from_chars takes the same pattern, except
// that it knows no "+" and does know "inf" and "nan", which are no numbers here.
std::optional<double> ExpectedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !(IsAsciiDigit(text[0]) || text[0] == '.'))
        return 0.0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
        return std::nullopt; // overflow or underflow: checked apart
    return negative ? -value : value;
}

void CheckReading(const std::string &text) {
    double value = 0;
    try {
        value = quay::ReadLeadingNumber(text);
    } catch (...) {
        FUZZ_CHECK(false, "ReadLeadingNumber threw");
    }
    FUZZ_CHECK(!std::isnan(value), "ReadLeadingNumber gave NaN");

    const std::string compact = WithoutBlanks(text);
    FUZZ_CHECK(SameValue(quay::ReadLeadingNumber(compact), value), "blanks changed the value");

    // Whatever follows a character that ends every number does not count.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (EndsAnyNumber(text[i])) {
            FUZZ_CHECK(SameValue(quay::ReadLeadingNumber(text.substr(0, i)), value),
                       "text after the number changed the value");
            FUZZ_CHECK(SameValue(quay::ReadLeadingNumber(text.substr(0, i) + "x1"), value),
                       "garbage appended after the number changed the value");
            break;
        }
    }

    if (!compact.empty() && (IsAsciiDigit(compact[0]) || compact[0] == '.')) {
        FUZZ_CHECK(SameValue(quay::ReadLeadingNumber("-" + text), -value), "minus sign is wrong");
        FUZZ_CHECK(SameValue(quay::ReadLeadingNumber("+" + text), value), "plus sign is wrong");
    }

    if (compact.empty() || compact[0] != '&') {
        const std::optional<double> expected = ExpectedDecimal(compact);
        if (expected)
            FUZZ_CHECK(SameValue(value, *expected), "decimal value differs from from_chars");
        else
            FUZZ_CHECK(std::isinf(value) || std::fabs(value) < 1e-300,
                       "out-of-range decimal neither infinite nor vanishing");
    }
}

// Hex and octal digits taken from the input, read with "&H" and "&O" against std::stoull.
void CheckRadix(const std::string &text) {
    std::string hex;
    std::string octal;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) && hex.size() < 13) // 52 bits: exact
            hex += c;
        if (c >= '0' && c <= '7' && octal.size() < 17) // 51 bits: exact
            octal += c;
    }
    const double hexExpected =
        hex.empty() ? 0.0 : static_cast<double>(std::stoull(hex, nullptr, 16));
    FUZZ_CHECK(SameValue(quay::ReadLeadingNumber("&H" + hex), hexExpected), "&H value is wrong");
    FUZZ_CHECK(SameValue(quay::ReadLeadingNumber(" & h" + hex + "g"), hexExpected),
               "&h with blanks and a following letter is wrong");
    const double octalExpected =
        octal.empty() ? 0.0 : static_cast<double>(std::stoull(octal, nullptr, 8));
    FUZZ_CHECK(SameValue(quay::ReadLeadingNumber("&o" + octal + "8"), octalExpected),
               "&O value is wrong");
}

// Rounding against the floating-point unit's own halves-to-even rounding.
void CheckRounding(double value) {
    std::optional<std::int32_t> rounded;
    try {
        rounded = quay::RoundToInt32(value);
    } catch (const quay::Failure &) {
    } catch (...) {
        FUZZ_CHECK(false, "RoundToInt32 threw something other than Failure");
    }
    const bool fits = std::isfinite(value) &&
                      std::nearbyint(value) >= std::numeric_limits<std::int32_t>::min() &&
                      std::nearbyint(value) <= std::numeric_limits<std::int32_t>::max();
    FUZZ_CHECK(rounded.has_value() == fits,
               "RoundToInt32 failed where it must not, or did not fail");
    if (fits)
        FUZZ_CHECK(*rounded == static_cast<std::int32_t>(std::nearbyint(value)),
                   "RoundToInt32 rounded wrongly");
}

void CheckWholeNumber(const std::string &text) {
    std::optional<std::int32_t> whole;
    try {
        whole = quay::ReadWholeNumber(text);
    } catch (const quay::Failure &) {
    }
    std::optional<std::int32_t> expected;
    try {
        expected = quay::RoundToInt32(quay::ReadLeadingNumber(text));
    } catch (const quay::Failure &) {
    }
    FUZZ_CHECK(whole == expected, "ReadWholeNumber is not reading then rounding");
}

void CheckInRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    FUZZ_CHECK(quay::InRange(value, low, high) == (low <= value && value <= high),
               "InRange is wrong");
    FUZZ_CHECK(quay::InRange(value, value, value), "InRange excludes its ends");
    if (low > high)
        FUZZ_CHECK(!quay::InRange(value, low, high), "InRange true for an empty range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    std::fesetround(FE_TONEAREST);
    const std::string text = AsText(data, size);
    CheckReading(text);
    CheckRadix(text);
    CheckWholeNumber(text);
    CheckRounding(quay::ReadLeadingNumber(text));

    // The first bytes read as a double and as integers reach values no text gives quickly.
    if (size >= sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        CheckRounding(raw);
        CheckRounding(raw + 0.5);
        CheckRounding(std::floor(raw) + 0.5);
    }
    if (size >= 3 * sizeof(std::int32_t)) {
        std::int32_t numbers[3];
        std::memcpy(numbers, data, sizeof numbers);
        CheckInRange(numbers[0], numbers[1], numbers[2]);
    }
    return 0;
}
