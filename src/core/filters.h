#pragma once

#include <cstdint>
#include <string>

namespace quay {

// Drops control characters and telnet commands: keeps 10, 13, 32..127 and 129..254; a 255 is
// dropped together with the two characters after it (a 255 among them restarts the count).
std::string StripLowChars(const std::string &text);

// Removes every ESC "[" ... letter sequence; a sequence with no letter after it, and everything
// after it, stays as it is.
std::string StripAnsiCodes(const std::string &text);

// 1-based index of the first ASCII letter (digits false) or digit (digits true) at or after the
// 1-based start; 0 for none.
std::int32_t FindCharClass(const std::string &text, std::int32_t start, bool digits);

} // namespace quay
