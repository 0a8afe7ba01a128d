// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// The two display filters written out plainly, a step at a time, as the tests and the fuzz
// targets' reference for what the traffic model (core/traffic_text.h) shows. No program calls
// them, and they share no code with the model: a fault in the model's byte rules or its vector
// scans shows as a difference from these.
namespace quay {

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
