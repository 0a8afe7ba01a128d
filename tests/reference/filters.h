// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The two display filters written out plainly, a step at a time, as the tests and the fuzz
// targets' reference for what the traffic model (core/traffic_text.h) shows. No program calls
// them, and they share no code with the model: a fault in the model's byte rules or its vector
// scans shows as a difference from these.
namespace quay {

// Drops control characters and telnet commands: keeps 10, 13, 32..127 and 129..254, and drops
// each telnet command whole: IAC and one byte; IAC WILL/WONT/DO/DONT and the option; IAC SB, its
// option byte (whatever it is) and its data up to and including IAC SE (inside them IAC IAC is
// data; an IAC before anything else ends it and starts a command). IAC IAC is the data byte 255, which is not kept. A command the text ends
// inside of is kept in `unfinished` and goes on in the next text given with it.
std::string stripLowChars(const std::string &text, std::string &unfinished);
std::string stripLowChars(const std::string &text); // a text by itself

// The same a byte at a time: for each byte of text, whether the filter keeps it.
std::vector<bool> keptByLowChars(const std::string &text, std::string &unfinished);

// Removes every ESC "[" ... letter sequence; a sequence with no letter after it, and everything
// after it, stays as it is.
std::string stripAnsiCodes(const std::string &text);

enum class CharClass { Letter, Digit }; // ASCII letters, ASCII digits

// 1-based index of the first character of the class at or after the 1-based start; 0 for none.
std::int32_t findCharClass(const std::string &text, std::int32_t start, CharClass charClass);

} // namespace quay
