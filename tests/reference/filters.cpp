// SPDX-License-Identifier: MIT
#include "reference/filters.h"

#include <climits>
#include <string_view>

namespace quay {

namespace {

constexpr std::string_view kIntroducer = "\x1b["; // ESC "["
constexpr unsigned char kTelnetCommand = 255;
constexpr unsigned char kSubnegotiationEnd = 240;
constexpr unsigned char kSubnegotiationStart = 250;
constexpr unsigned char kWill = 251; // WILL, WONT, DO and DONT take an option after them

bool isLetter(unsigned char code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }

bool isDigit(unsigned char code) { return code >= '0' && code <= '9'; }

bool keptAlone(unsigned char code) {
    return code == 10 || code == 13 || (code >= 32 && code <= 127) || (code >= 129 && code <= 254);
}

// The length of the telnet command at text[at] (an IAC): 0 when the text ends inside it. Sets
// dataAt to the index of the data byte it stands for (IAC IAC), or leaves it.
std::size_t telnetCommandLength(const std::string &text, std::size_t at, std::size_t &dataAt) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at + 1 >= text.size())
        return 0;
    const unsigned char command = byteAt(at + 1);
    if (command == kTelnetCommand) {
        dataAt = at + 1;
        return 2;
    }
    if (command >= kWill)
        return at + 2 < text.size() ? 3 : 0;
    if (command != kSubnegotiationStart)
        return 2;
    // The byte after SB is its option, whatever it is; its data follow.
    for (std::size_t i = at + 3; i < text.size(); ++i) {
        if (byteAt(i) != kTelnetCommand)
            continue;
        if (i + 1 >= text.size())
            return 0;
        if (byteAt(i + 1) == kSubnegotiationEnd)
            return i + 2 - at;
        if (byteAt(i + 1) != kTelnetCommand)
            return i - at; // this IAC starts a command of its own
        ++i;
    }
    return 0; // the text ends inside it (or right after SB, before its option)
}

} // namespace

std::vector<bool> keptByLowChars(const std::string &text, std::string &unfinished) {
    const std::string whole = unfinished + text;
    const std::size_t carried = unfinished.size();
    std::vector<bool> kept(whole.size(), false);
    unfinished.clear();
    std::size_t i = 0;
    while (i < whole.size()) {
        const auto code = static_cast<unsigned char>(whole[i]);
        if (code != kTelnetCommand) {
            kept[i] = keptAlone(code);
            ++i;
            continue;
        }
        std::size_t dataAt = whole.size();
        const std::size_t length = telnetCommandLength(whole, i, dataAt);
        if (length == 0) {
            unfinished = whole.substr(i);
            break;
        }
        if (dataAt < whole.size())
            kept[dataAt] = keptAlone(kTelnetCommand);
        i += length;
    }
    return {kept.begin() + static_cast<std::ptrdiff_t>(carried), kept.end()};
}

std::string stripLowChars(const std::string &text, std::string &unfinished) {
    const std::vector<bool> kept = keptByLowChars(text, unfinished);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (kept[i])
            out += text[i];
    return out;
}

std::string stripLowChars(const std::string &text) {
    std::string unfinished;
    return stripLowChars(text, unfinished);
}

// With 1-based indexes, as the letter search counts.
std::string stripAnsiCodes(const std::string &text) {
    std::string out;
    std::size_t start = 1;
    while (true) {
        const std::size_t escape = text.find(kIntroducer, start - 1);
        if (escape == std::string::npos)
            break;
        const std::size_t e = escape + 1;
        if (e + 2 > static_cast<std::size_t>(INT32_MAX))
            break;
        const std::int32_t f = findCharClass(text, static_cast<std::int32_t>(e + 2), CharClass::Letter);
        if (f == 0)
            break;
        out.append(text, start - 1, e - start);
        start = static_cast<std::size_t>(f) + 1;
    }
    out.append(text, start - 1);
    return out;
}

std::int32_t findCharClass(const std::string &text, std::int32_t start, CharClass charClass) {
    if (start < 1)
        return 0;
    for (std::size_t i = static_cast<std::size_t>(start) - 1; i < text.size() && i < INT32_MAX; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (charClass == CharClass::Digit ? isDigit(code) : isLetter(code))
            return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

} // namespace quay
