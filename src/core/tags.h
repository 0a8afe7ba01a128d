// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_rules.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quay {

// Replaces find by replacement: count < 1 means all occurrences; repeat searches again until find
// no longer occurs (count unused). An empty find, or find equal to replacement, changes nothing.
// Never throws: a failure gives an empty text.
std::string replaceText(const std::string &text, const std::string &find,
                        const std::string &replacement, std::int32_t count, bool repeat);

// Expands the send line's tags: first the 54 named tags in their fixed order, then the numeric
// tags <CHR(n)>. Throws Failure when a numeric tag's value does not fit 32 bits; the window
// routine of the same name traps it.
std::string expandSpecialChars(const std::string &typed);

// Writes bytes as send-line text that expandSpecialChars turns back into these very bytes:
// printable ASCII and the Latin-1 characters from 160 on (but the invisible soft hyphen) stand
// for themselves, every other byte is its named tag or else its <CHR(n)> tag, and so is a "<"
// that an uppercase letter follows (it could start a tag). `after` is what follows the bytes
// (only its first byte is looked at); a "<" with nothing after it is a tag too, since the text
// may be put before other text.
std::string bytesAsTags(std::string_view bytes, std::string_view after);
// The length of bytesAsTags(bytes, after), without making the text.
std::size_t tagTextLength(std::string_view bytes, std::string_view after);
// The same for bytes shown under Show Telnet Commands: the bytes of telnet commands, framed from
// frame on (which they move on), are written as their markers name them: 240..255 as their named
// tags, options and other numbers as numeric tags, "<IAC><DO><CHR(24)>".
std::string bytesAsTags(std::string_view bytes, std::string_view after, TelnetFrame &frame);
std::size_t tagTextLength(std::string_view bytes, std::string_view after, TelnetFrame &frame);

// The named tag that expands to exactly this one byte ("<CR>" for 13, "<IAC>" for 255), or empty
// when there is none (the printable characters, 128 to 239). Named tags are expanded before the
// numeric ones and none contains another, so a byte written as its named tag expands to the same
// bytes wherever it stands in a line, even between the parentheses of a numeric tag.
std::string_view namedTagOf(unsigned char byte);

} // namespace quay
