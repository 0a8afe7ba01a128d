#include "core/leading_number.h"

#include "core/failure.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace quay {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Value of c as a digit of the given base (8 or 16), or -1.
int DigitValue(char c, int base) {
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
    explicit BlankSkippingReader(const std::string &text) : text_(text) { SkipBlanks(); }

    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    void Advance() {
        ++at_;
        SkipBlanks();
    }

private:
    void SkipBlanks() {
        while (at_ < text_.size() && IsBlank(text_[at_]))
            ++at_;
    }

    const std::string &text_;
    std::size_t at_ = 0;
};

// Hex and octal digits are accumulated in a double, so that a long run of digits grows towards
// infinity instead of overflowing an integer.
double ReadRadixDigits(BlankSkippingReader &reader, int base) {
    double value = 0;
    for (int digit = DigitValue(reader.Peek(), base); digit >= 0;
         digit = DigitValue(reader.Peek(), base)) {
        value = value * base + digit;
        reader.Advance();
    }
    return value;
}

// strtod follows LC_NUMERIC, which the toolkit sets from the user's environment; the numbers
// typed here always use ".", so they are parsed in the C locale.
double ParseDecimal(const std::string &accepted) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(accepted.c_str(), nullptr, cLocale);
}

// Moves the decimal digits at the reader into out; true when there was at least one.
bool TakeDecimalDigits(BlankSkippingReader &reader, std::string &out) {
    const std::size_t before = out.size();
    while (IsDecimalDigit(reader.Peek())) {
        out += reader.Peek();
        reader.Advance();
    }
    return out.size() > before;
}

double ReadDecimal(BlankSkippingReader &reader) {
    std::string accepted;
    if (reader.Peek() == '+' || reader.Peek() == '-') {
        accepted += reader.Peek();
        reader.Advance();
    }
    bool anyDigit = TakeDecimalDigits(reader, accepted);
    if (reader.Peek() == '.') {
        accepted += '.';
        reader.Advance();
        anyDigit = TakeDecimalDigits(reader, accepted) || anyDigit;
    }
    if (!anyDigit)
        return 0;
    if (reader.Peek() == 'E' || reader.Peek() == 'e') {
        // The exponent counts only once a digit follows: "1e" and "1e+" read as 1.
        std::string exponent = "e";
        reader.Advance();
        if (reader.Peek() == '+' || reader.Peek() == '-') {
            exponent += reader.Peek();
            reader.Advance();
        }
        if (TakeDecimalDigits(reader, exponent))
            accepted += exponent;
    }
    return ParseDecimal(accepted);
}

} // namespace

double ReadLeadingNumber(const std::string &text) {
    BlankSkippingReader reader(text);
    if (reader.Peek() == '&') {
        reader.Advance();
        const char radix = reader.Peek();
        if (radix == 'H' || radix == 'h') {
            reader.Advance();
            return ReadRadixDigits(reader, 16);
        }
        if (radix == 'O' || radix == 'o') {
            reader.Advance();
            return ReadRadixDigits(reader, 8);
        }
        return 0;
    }
    return ReadDecimal(reader);
}

std::int32_t RoundToInt32(double value) {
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

std::int32_t ReadWholeNumber(const std::string &text) {
    return RoundToInt32(ReadLeadingNumber(text));
}

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return low <= value && value <= high;
}

bool IsNumericKey(int keyCode, bool allowDecimalPoint) {
    constexpr int kBackspace = 8;
    if (keyCode == kBackspace || (keyCode >= '0' && keyCode <= '9'))
        return true;
    return allowDecimalPoint && keyCode == '.';
}

} // namespace quay
