// SPDX-License-Identifier: MIT
#include "core/leading_number.h"

#include "core/failure.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace quay {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Value of c as a digit of the given base (8 or 16), or -1.
int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value < base ? value : -1;
}

// Walks the text one character at a time, stepping over blanks wherever they stand.
class BlankSkippingReader {
public:
    explicit BlankSkippingReader(const std::string &text) : text_(text) { skipBlanks(); }

    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    void advance() {
        ++at_;
        skipBlanks();
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() && isBlank(text_[at_]))
            ++at_;
    }

    const std::string &text_;
    std::size_t at_ = 0;
};

// Hex and octal digits are accumulated in a double, so that a long run of digits grows towards
// infinity instead of overflowing an integer.
double readRadixDigits(BlankSkippingReader &reader, int base) {
    double value = 0;
    for (int digit = digitValue(reader.peek(), base); digit >= 0;
         digit = digitValue(reader.peek(), base)) {
        value = value * base + digit;
        reader.advance();
    }
    return value;
}

// strtod follows LC_NUMERIC, which the toolkit sets from the user's environment; the numbers
// typed here always use ".", so they are parsed in the C locale.
double parseDecimal(const std::string &accepted) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(accepted.c_str(), nullptr, cLocale);
}

// Moves the decimal digits at the reader into out; true when there was at least one.
bool takeDecimalDigits(BlankSkippingReader &reader, std::string &out) {
    const std::size_t before = out.size();
    while (isDecimalDigit(reader.peek())) {
        out += reader.peek();
        reader.advance();
    }
    return out.size() > before;
}

double readDecimal(BlankSkippingReader &reader) {
    std::string accepted;
    if (reader.peek() == '+' || reader.peek() == '-') {
        accepted += reader.peek();
        reader.advance();
    }
    bool anyDigit = takeDecimalDigits(reader, accepted);
    if (reader.peek() == '.') {
        accepted += '.';
        reader.advance();
        anyDigit = takeDecimalDigits(reader, accepted) || anyDigit;
    }
    if (!anyDigit)
        return 0;
    if (reader.peek() == 'E' || reader.peek() == 'e') {
        // The exponent counts only once a digit follows: "1e" and "1e+" read as 1.
        std::string exponent = "e";
        reader.advance();
        if (reader.peek() == '+' || reader.peek() == '-') {
            exponent += reader.peek();
            reader.advance();
        }
        if (takeDecimalDigits(reader, exponent))
            accepted += exponent;
    }
    return parseDecimal(accepted);
}

} // namespace

double readLeadingNumber(const std::string &text) {
    BlankSkippingReader reader(text);
    if (reader.peek() == '&') {
        reader.advance();
        const char radix = reader.peek();
        if (radix == 'H' || radix == 'h') {
            reader.advance();
            return readRadixDigits(reader, 16);
        }
        if (radix == 'O' || radix == 'o') {
            reader.advance();
            return readRadixDigits(reader, 8);
        }
        return 0;
    }
    return readDecimal(reader);
}

std::int32_t roundToInt32(double value) {
    if (!std::isfinite(value))
        throw Failure("Overflow");
    // Explicit halves-to-even, independent of the floating-point rounding mode.
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1;
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        throw Failure("Overflow");
    return static_cast<std::int32_t>(rounded);
}

std::int32_t readWholeNumber(const std::string &text) {
    return roundToInt32(readLeadingNumber(text));
}

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return low <= value && value <= high;
}

bool isNumericKey(int keyCode, DecimalPoint decimalPoint) {
    constexpr int kBackspace = 8;
    if (keyCode == kBackspace || (keyCode >= '0' && keyCode <= '9'))
        return true;
    return decimalPoint == DecimalPoint::Allowed && keyCode == '.';
}

} // namespace quay
