// SPDX-License-Identifier: MIT
#include "reference/telnet_names.h"

#include "reference/display_text.h"

#include <array>
#include <string_view>

namespace quay {

namespace {

constexpr unsigned char kIac = 255, kSe = 240, kSb = 250, kWill = 251;

constexpr std::array<std::string_view, 16> kCommandNames = {
    "SE", "NOP", "DM", "BRK", "IP", "AO", "AYT", "EC", "EL", "GA", "SB", "WILL", "WONT", "DO", "DONT", "IAC"};

constexpr std::array<std::string_view, 50> kOptionNames = {
    "TRANSMIT-BINARY", "ECHO", "RECONNECTION", "SUPPRESS-GO-AHEAD", "APPROX-MESSAGE-SIZE", "STATUS",
    "TIMING-MARK", "RCTE", "OUTPUT-LINE-WIDTH", "OUTPUT-PAGE-SIZE", "NAOCRD", "NAOHTS", "NAOHTD",
    "NAOFFD", "NAOVTS", "NAOVTD", "NAOLFD", "EXTEND-ASCII", "LOGOUT", "BYTE-MACRO",
    "DATA-ENTRY-TERMINAL", "SUPDUP", "SUPDUP-OUTPUT", "SEND-LOCATION", "TERMINAL-TYPE",
    "END-OF-RECORD", "TUID", "OUTMRK", "TTYLOC", "3270-REGIME", "X.3-PAD", "NAWS",
    "TERMINAL-SPEED", "TOGGLE-FLOW-CONTROL", "LINEMODE", "X-DISPLAY-LOCATION", "ENVIRON",
    "AUTHENTICATION", "ENCRYPT", "NEW-ENVIRON", "TN3270E", "XAUTH", "CHARSET", "RSP",
    "COM-PORT-OPTION", "SUPPRESS-LOCAL-ECHO", "START-TLS", "KERMIT", "SEND-URL", "FORWARD-X"};

std::string commandWord(unsigned char b) {
    return ' ' + (b >= kSe ? std::string(kCommandNames[b - kSe]) : std::to_string(b));
}

std::string optionWord(unsigned char b) {
    if (b < kOptionNames.size())
        return ' ' + std::string(kOptionNames[b]);
    return b == 255 ? " EXOPL" : ' ' + std::to_string(b);
}

bool printable(unsigned char b) { return b > 32 && b < 127; }

// Subnegotiations of text: STATUS, TERMINAL-TYPE, TERMINAL-SPEED, X-DISPLAY-LOCATION, ENVIRON,
// NEW-ENVIRON.
bool ofText(unsigned char option) {
    for (unsigned char text : {5, 24, 32, 35, 36, 39})
        if (option == text)
            return true;
    return false;
}

// The word byte b adds to the command whose bytes so far are command (IAC first), which it
// then joins; command is emptied when b ends it.
std::string nextWord(std::string &command, unsigned char b) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(command[i]); };
    std::string word;
    bool ends = false;
    if (command.size() == 1) {
        word = commandWord(b);
        ends = b == kIac || (b != kSb && b < kWill); // IAC IAC is the data byte 255
    } else if (at(1) != kSb) {
        word = optionWord(b);
        ends = true;
    } else if (command.size() == 2) {
        word = optionWord(b);
    } else {
        // The data so far, with an IAC at its end that waits for the byte after it.
        const std::string data = command.substr(3);
        bool waits = false;
        for (char c : data)
            waits = !waits && static_cast<unsigned char>(c) == kIac;
        if (waits && b != kSe && b != kIac) {
            // The IAC ends the subnegotiation and starts a command of its own.
            command = std::string(1, static_cast<char>(kIac));
            return nextWord(command, b);
        }
        ends = waits && b == kSe;
        if (waits || b == kIac)
            word = commandWord(b);
        else if (!ofText(at(2)))
            word = ' ' + std::to_string(b);
        else if (data.empty() && b < 3)
            word = b == 0 ? " IS" : b == 1 ? " SEND" : " INFO";
        else if (printable(b)) {
            // Built without copying a literal: GCC 12's -Wrestrict misreads those here at -O3.
            const bool joins = !data.empty() && printable(static_cast<unsigned char>(data.back()));
            word = std::string(joins ? 0 : 1, ' ');
            word.push_back(static_cast<char>(b));
        }
        else
            word = ' ' + std::to_string(b);
    }
    command += static_cast<char>(b);
    if (ends)
        command.clear();
    return word;
}

} // namespace

std::string convertNamed(const std::string &bytes, std::string &command, std::vector<bool> &marker) {
    std::string out;
    marker.clear();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (command.empty() && b != kIac) {
            const std::string shown = convertData(std::string(1, c));
            const std::size_t markerEnd = shown.starts_with("CHR(") ? shown.find(')') + 1 : 0;
            out += shown;
            for (std::size_t i = 0; i < shown.size(); ++i)
                marker.push_back(i < markerEnd);
            continue;
        }
        const std::string word = command.empty() ? (command = std::string(1, c), "IAC") : nextWord(command, b);
        out += word;
        marker.insert(marker.end(), word.size(), true);
    }
    return out;
}

} // namespace quay
