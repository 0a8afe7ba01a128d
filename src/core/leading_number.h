// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quay {

// Reads the number a text begins with: blanks (space, tab, line feed) anywhere are ignored, then an
// optional sign, decimal digits with an optional fraction and exponent, or &H hex / &O octal digits.
// Reading stops at the first character that does not fit; no number reads as 0.
double readLeadingNumber(const std::string &text);

// Rounds to the nearest integer, halves to the even neighbour. Throws Failure when the result does
// not fit a 32-bit signed integer (or the value is not a number).
std::int32_t roundToInt32(double value);

// readLeadingNumber followed by roundToInt32.
std::int32_t readWholeNumber(const std::string &text);

// True if low <= value <= high; never fails.
bool inRange(std::int32_t value, std::int32_t low, std::int32_t high);

// Key filter of numeric boxes: Backspace (8) and the digits always, "." only when allowed.
enum class DecimalPoint { Refused, Allowed };
bool isNumericKey(int keyCode, DecimalPoint decimalPoint);

} // namespace quay
