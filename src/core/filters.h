// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_rules.h"

#include <cstdint>
#include <string>

namespace quay {

// Whether Hide Character Codes keeps a byte by itself (a 255 also drops the two after it).
inline constexpr bool keptByStripLowChars(unsigned char code) { return kByteRules[code].kept; }

// What ends an ANSI sequence.
inline constexpr bool isAsciiLetter(unsigned char code) { return kByteRules[code].letter; }

// Drops control characters and telnet commands: keeps 10, 13, 32..127 and 129..254; a 255 is
// dropped together with the two characters after it (a 255 among them restarts the count).
std::string stripLowChars(const std::string &text);

// Removes every ESC "[" ... letter sequence; a sequence with no letter after it, and everything
// after it, stays as it is.
std::string stripAnsiCodes(const std::string &text);

enum class CharClass { Letter, Digit }; // ASCII letters, ASCII digits

// 1-based index of the first character of the class at or after the 1-based start; 0 for none.
std::int32_t findCharClass(const std::string &text, std::int32_t start, CharClass charClass);

} // namespace quay
