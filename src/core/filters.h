// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quay {

inline constexpr unsigned char kTelnetCommand = 255;
inline constexpr int kTelnetSkipCount = 2; // bytes a telnet command takes after its 255

inline constexpr bool keptByStripLowChars(unsigned char code) {
    return code == 10 || code == 13 || (code >= 32 && code <= 127) || (code >= 129 && code <= 254);
}

// What ends an ANSI sequence.
inline constexpr bool isAsciiLetter(unsigned char code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// Drops control characters and telnet commands: keeps 10, 13, 32..127 and 129..254; a 255 is
// dropped together with the two characters after it (a 255 among them restarts the count).
std::string stripLowChars(const std::string &text);

// Removes every ESC "[" ... letter sequence; a sequence with no letter after it, and everything
// after it, stays as it is.
std::string stripAnsiCodes(const std::string &text);

// 1-based index of the first ASCII letter (digits false) or digit (digits true) at or after the
// 1-based start; 0 for none.
std::int32_t findCharClass(const std::string &text, std::int32_t start, bool digits);

} // namespace quay
