// SPDX-License-Identifier: MIT
#include "reference/filters.h"

#include <climits>
#include <string_view>

namespace quay {

namespace {

constexpr std::string_view kIntroducer = "\x1b["; // ESC "["
constexpr unsigned char kTelnetCommand = 255;

bool isLetter(unsigned char code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }

bool isDigit(unsigned char code) { return code >= '0' && code <= '9'; }

bool keptAlone(unsigned char code) {
    return code == 10 || code == 13 || (code >= 32 && code <= 127) || (code >= 129 && code <= 254);
}

} // namespace

std::string stripLowChars(const std::string &text) {
    std::string out;
    int skip = 0;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (skip > 0)
            --skip;
        else if (keptAlone(code))
            out += c;
        if (code == kTelnetCommand)
            skip = 2;
    }
    return out;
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
