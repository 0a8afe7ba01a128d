// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_runs.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace quay {

// What each byte value is to the display conversion and to the two filters. This is the one place
// the programs write these rules: the traffic model's index passes and reads all read them from
// here, and the vector scans (byte_runs.cpp) test for the classes byte_classes.h reads off the
// table (the tests' plain references, tests/reference/, write them out again to compare against).

inline constexpr unsigned char kEscape = 27;
inline constexpr unsigned char kTelnetCommand = 255; // IAC, which starts every telnet command
inline constexpr unsigned char kTelnetSubnegotiationEnd = 240;   // SE
inline constexpr unsigned char kTelnetSubnegotiationStart = 250; // SB
inline constexpr unsigned char kTelnetFirstOptionCommand = 251;  // WILL, WONT, DO, DONT: 251..254
inline constexpr unsigned char kAnsiBracket = '['; // what follows the escape that starts a sequence
inline constexpr std::string_view kMarkerOpen = "CHR(";
inline constexpr char kMarkerClose = ')';
inline constexpr std::string_view kLineBreak = "\r\n"; // after a line feed's marker

// Display text of one byte; the longest is "CHR(10)" + CR LF.
struct ConvertedByte {
    char text[9] = {};
    unsigned char length = 0;
};

struct ByteRule {
    // Without Hide Character Codes: 32..126 as themselves, every other byte as its CHR marker,
    // a line feed's marker followed by CR LF so that the line ends there.
    ConvertedByte shown;
    // How many characters of `shown` are its marker, which takes the marker colour: 0 for a byte
    // shown as itself; the CR LF after a line feed's marker are no part of it.
    std::uint8_t markerLength = 0;
    // Hide Character Codes keeps 10, 13, 32..127 and 129..254 (and drops every telnet command
    // whole, see telnetData).
    bool kept = false;
    // An ASCII letter: what ends an ANSI sequence.
    bool letter = false;
};

namespace byte_rules_detail {

constexpr ByteRule ruleOf(int code) {
    ByteRule rule;
    ConvertedByte &out = rule.shown;
    const bool printable = code >= 32 && code <= 126;
    if (printable) {
        out.text[out.length++] = static_cast<char>(code);
    } else {
        for (char c : kMarkerOpen)
            out.text[out.length++] = c;
        if (code >= 100)
            out.text[out.length++] = static_cast<char>('0' + code / 100);
        if (code >= 10)
            out.text[out.length++] = static_cast<char>('0' + code / 10 % 10);
        out.text[out.length++] = static_cast<char>('0' + code % 10);
        out.text[out.length++] = kMarkerClose;
        if (code == '\n')
            for (char c : kLineBreak)
                out.text[out.length++] = c;
    }
    rule.markerLength = static_cast<std::uint8_t>(
        printable ? 0 : out.length - (code == '\n' ? kLineBreak.size() : 0));
    rule.kept = code == 10 || code == 13 || (code >= 32 && code <= 127) || (code >= 129 && code <= 254);
    rule.letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    return rule;
}

constexpr std::array<ByteRule, 256> makeByteRules() {
    std::array<ByteRule, 256> rules{};
    for (int code = 0; code < 256; ++code)
        rules[static_cast<std::size_t>(code)] = ruleOf(code);
    return rules;
}

} // namespace byte_rules_detail

inline constexpr std::array<ByteRule, 256> kByteRules = byte_rules_detail::makeByteRules();

// Whether byte c shows as itself (a character of its own) rather than as its marker.
constexpr bool showsAsItself(unsigned char c) { return kByteRules[c].shown.length == 1; }

// Where a walk through a byte stream stands in its telnet commands (RFC 854): in data, or inside
// a command after its IAC, after WILL/WONT/DO/DONT (the option comes next), or inside a
// subnegotiation (IAC SB ... IAC SE) at one of its parts. A command split across arrivals is one
// command: the state goes on from one arrival of a stream to the next.
enum class TelnetFrame : std::uint8_t {
    Data,
    Command,                // after IAC
    Option,                 // after IAC WILL, WONT, DO or DONT
    SubnegotiationOption,   // after IAC SB
    // Inside a subnegotiation whose data are numbers (after its option, or a byte of its data).
    SubnegotiationNumbers,
    // Inside one whose data start with a verb (IS, SEND, INFO) and go on as text: after its
    // option, after a byte that is no printable character, right after a printable one.
    SubnegotiationVerb,
    SubnegotiationText,
    SubnegotiationWord,
    // After an IAC inside a subnegotiation of numbers, or of text.
    SubnegotiationIac,
    SubnegotiationTextIac,
};

// The options whose subnegotiation starts with a verb byte, IS (0), SEND (1) or INFO (2), and
// goes on as text: STATUS, TERMINAL-TYPE, TERMINAL-SPEED, X-DISPLAY-LOCATION, ENVIRON and
// NEW-ENVIRON.
constexpr bool subnegotiationHasVerb(unsigned char option) {
    return option == 5 || option == 24 || option == 32 || option == 35 || option == 36 || option == 39;
}

// A byte of a subnegotiation's text shown as itself, a run of them as one word.
constexpr bool subnegotiationText(unsigned char c) { return c > 32 && c < 127; }

// Moves frame on by byte c; whether c is a data byte rather than a byte of a telnet command.
// IAC and one byte make a command (NOP, GA, SE, ... and any byte no command takes more after);
// IAC WILL/WONT/DO/DONT take one byte more, the option; IAC SB, its option (the byte after it,
// whatever it is) and its data run up to and including IAC SE;
// IAC IAC is the data byte 255 (its second byte is data). Inside a subnegotiation IAC IAC is
// its data, and an IAC before anything but SE or IAC ends it and starts a command of its own, so
// that a subnegotiation left open does not take the rest of the stream.
constexpr bool telnetData(unsigned char c, TelnetFrame &frame) {
    using enum TelnetFrame;
    switch (frame) {
    case Data:
        if (c != kTelnetCommand)
            return true;
        frame = Command;
        return false;
    case SubnegotiationIac:
    case SubnegotiationTextIac:
        if (c == kTelnetSubnegotiationEnd) {
            frame = Data;
            return false;
        }
        if (c == kTelnetCommand) {
            frame = frame == SubnegotiationIac ? SubnegotiationNumbers : SubnegotiationText;
            return false;
        }
        [[fallthrough]]; // the IAC before c starts a command
    case Command:
        if (c == kTelnetCommand) {
            frame = Data;
            return true;
        }
        frame = c == kTelnetSubnegotiationStart  ? SubnegotiationOption
                : c >= kTelnetFirstOptionCommand ? Option
                                                 : Data;
        return false;
    case Option:
        frame = Data;
        return false;
    case SubnegotiationOption: // whatever it is, EXOPL (255) too
        frame = subnegotiationHasVerb(c) ? SubnegotiationVerb : SubnegotiationNumbers;
        return false;
    case SubnegotiationNumbers:
        frame = c == kTelnetCommand ? SubnegotiationIac : SubnegotiationNumbers;
        return false;
    case SubnegotiationVerb:
    case SubnegotiationText:
    case SubnegotiationWord:
        frame = c == kTelnetCommand        ? SubnegotiationTextIac
                : subnegotiationText(c) ? SubnegotiationWord
                                        : SubnegotiationText;
        return false;
    }
    return true;
}

// Hide Character Codes, a byte at a time: whether c is dropped, as a byte of a telnet command or
// as a data byte the filter does not keep (the 255 of IAC IAC among them).
constexpr bool lowCharDropped(unsigned char c, TelnetFrame &frame) {
    return !telnetData(c, frame) || !kByteRules[c].kept;
}

// Hide ANSI Codes removes each ESC "[" ... letter sequence of a text; one with no letter after
// it stays, and so does the rest of the text. Over bytes [.., end) whose last letter is at
// lastLetter (-1: none): whether a sequence to remove starts at i.
inline bool startsAnsiSequence(const unsigned char *bytes, std::int64_t i, std::int64_t end,
                               std::int64_t lastLetter) {
    return bytes[i] == kEscape && i + 1 < end && bytes[i + 1] == kAnsiBracket && lastLetter >= i + 2;
}

// Hide ANSI Codes, a byte at a time: whether byte i is removed (i then moves past a sequence's
// "["). inSequence says a sequence is being removed; it starts false for each text.
inline bool ansiRemoves(const unsigned char *bytes, std::int64_t &i, std::int64_t end,
                        std::int64_t lastLetter, bool &inSequence) {
    if (inSequence) {
        inSequence = !kByteRules[bytes[i]].letter;
        return true;
    }
    if (!startsAnsiSequence(bytes, i, end, lastLetter))
        return false;
    inSequence = true;
    ++i; // the "[" goes with it
    return true;
}

// The position of the last letter in [from, end), or -1.
inline std::int64_t lastLetterIn(const unsigned char *bytes, std::int64_t from, std::int64_t end) {
    const unsigned char *found = lastLetter(bytes + from, bytes + end);
    return found != nullptr ? found - bytes : -1;
}

} // namespace quay
