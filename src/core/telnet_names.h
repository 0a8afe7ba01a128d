// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_rules.h"

#include <cstdint>
#include <string_view>

namespace quay {

// Show Telnet Commands: each telnet command shows as one marker naming it, "IAC DO TERMINAL-TYPE",
// "IAC SB TERMINAL-TYPE SEND IAC SE", made a byte at a time so that the text of every byte is its
// own, as the traffic model needs.

// Whether byte c, with the framing at `before`, belongs to a command's marker: the bytes of every
// command, and both of IAC IAC (the data byte 255, shown as the pair that stands for it).
constexpr bool inTelnetMarker(unsigned char c, TelnetFrame before) {
    return before != TelnetFrame::Data || c == kTelnetCommand;
}

// The text byte c adds to its command's marker, with the framing at `before`: "IAC" for the IAC
// that starts it, then a space and the name of each byte after it (commands and options by their
// RFC names, other bytes by their number, printable bytes of a subnegotiation's data as
// themselves, a run of them as one word).
std::string_view telnetText(unsigned char c, TelnetFrame before);

// The characters byte c shows as without Hide Character Codes, moving frame on: under Show
// Telnet Commands (named) a byte of a command's marker shows as its part of it.
inline std::int64_t convertedLength(unsigned char c, bool named, TelnetFrame &frame) {
    if (!named || !inTelnetMarker(c, frame))
        return kByteRules[c].shown.length;
    const auto length = static_cast<std::int64_t>(telnetText(c, frame).size());
    telnetData(c, frame);
    return length;
}

} // namespace quay
