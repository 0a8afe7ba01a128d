// SPDX-License-Identifier: MIT
#include "core/telnet_names.h"

#include <array>
#include <cstddef>

namespace quay {

namespace {

// The commands 240..255 (RFC 854).
constexpr std::array<std::string_view, 16> kCommands = {
    " SE", " NOP", " DM",  " BRK", " IP",   " AO", " AYT",  " EC",
    " EL", " GA",  " SB", " WILL", " WONT", " DO", " DONT", " IAC"};

// The options 0..49 (the RFCs that define them, as IANA lists them); 255 is EXOPL.
constexpr std::array<std::string_view, 50> kOptions = {
    "TRANSMIT-BINARY", "ECHO", "RECONNECTION", "SUPPRESS-GO-AHEAD", "APPROX-MESSAGE-SIZE",
    "STATUS", "TIMING-MARK", "RCTE", "OUTPUT-LINE-WIDTH", "OUTPUT-PAGE-SIZE",
    "NAOCRD", "NAOHTS", "NAOHTD", "NAOFFD", "NAOVTS",
    "NAOVTD", "NAOLFD", "EXTEND-ASCII", "LOGOUT", "BYTE-MACRO",
    "DATA-ENTRY-TERMINAL", "SUPDUP", "SUPDUP-OUTPUT", "SEND-LOCATION", "TERMINAL-TYPE",
    "END-OF-RECORD", "TUID", "OUTMRK", "TTYLOC", "3270-REGIME",
    "X.3-PAD", "NAWS", "TERMINAL-SPEED", "TOGGLE-FLOW-CONTROL", "LINEMODE",
    "X-DISPLAY-LOCATION", "ENVIRON", "AUTHENTICATION", "ENCRYPT", "NEW-ENVIRON",
    "TN3270E", "XAUTH", "CHARSET", "RSP", "COM-PORT-OPTION",
    "SUPPRESS-LOCAL-ECHO", "START-TLS", "KERMIT", "SEND-URL", "FORWARD-X"};
constexpr std::string_view kExtendedOptions = "EXOPL";

// The verbs a subnegotiation's data may start with.
constexpr std::array<std::string_view, 3> kVerbs = {" IS", " SEND", " INFO"};

// Each byte's number after a space (" 0" .. " 255"), each with the space before its character
// and alone (" A", "A"), and each option's name after a space: the words a marker is made of.
struct Words {
    std::array<char, 256 * 4> numbers{};
    std::array<unsigned char, 256> numberLengths{};
    std::array<char, 256 * 2> spacedBytes{};
    std::array<char, 256 * 24> options{};
    std::array<unsigned char, 256> optionLengths{};

    constexpr Words() {
        for (int c = 0; c < 256; ++c) {
            const auto at = static_cast<std::size_t>(c);
            char *number = &numbers[at * 4];
            unsigned char length = 0;
            number[length++] = ' ';
            if (c >= 100)
                number[length++] = static_cast<char>('0' + c / 100);
            if (c >= 10)
                number[length++] = static_cast<char>('0' + c / 10 % 10);
            number[length++] = static_cast<char>('0' + c % 10);
            numberLengths[at] = length;
            spacedBytes[at * 2] = ' ';
            spacedBytes[at * 2 + 1] = static_cast<char>(c);
            const std::string_view name = c < static_cast<int>(kOptions.size()) ? kOptions[at]
                                          : c == 255                           ? kExtendedOptions
                                                                               : std::string_view();
            char *option = &options[at * 24];
            options[at * 24] = ' ';
            for (std::size_t k = 0; k < name.size(); ++k)
                option[1 + k] = name[k];
            optionLengths[at] = static_cast<unsigned char>(name.size());
        }
    }
};
constexpr Words kWords;
static_assert([] {
    for (std::string_view name : kOptions)
        if (name.size() + 1 > 24)
            return false;
    return true;
}(), "an option's name and its space fit their place");

std::string_view number(unsigned char c) {
    return {&kWords.numbers[std::size_t{c} * 4], kWords.numberLengths[c]};
}

std::string_view option(unsigned char c) {
    const std::size_t length = kWords.optionLengths[c];
    return length > 0 ? std::string_view(&kWords.options[std::size_t{c} * 24], length + 1) : number(c);
}

std::string_view command(unsigned char c) {
    return c >= kTelnetSubnegotiationEnd ? kCommands[c - kTelnetSubnegotiationEnd] : number(c);
}

// A byte of a subnegotiation's text; after joins it to a printable byte before it.
std::string_view text(unsigned char c, bool after) {
    if (c == kTelnetCommand)
        return command(c);
    if (!subnegotiationText(c))
        return number(c);
    const std::string_view spaced(&kWords.spacedBytes[std::size_t{c} * 2], 2);
    return after ? spaced.substr(1) : spaced;
}

} // namespace

std::string_view telnetText(unsigned char c, TelnetFrame before) {
    using enum TelnetFrame;
    switch (before) {
    case Data:
        return command(c).substr(1); // "IAC"
    case Command:
    case SubnegotiationIac:
    case SubnegotiationTextIac:
        return command(c);
    case Option:
    case SubnegotiationOption:
        return option(c);
    case SubnegotiationNumbers:
        return c == kTelnetCommand ? command(c) : number(c);
    case SubnegotiationVerb:
        return c < kVerbs.size() ? kVerbs[c] : text(c, false);
    case SubnegotiationText:
        return text(c, false);
    case SubnegotiationWord:
        return text(c, true);
    }
    return {};
}

} // namespace quay
