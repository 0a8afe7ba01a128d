// SPDX-License-Identifier: MIT
#include "core/filters.h"

#include <string_view>

namespace quay {

namespace {

bool isAsciiDigit(unsigned char code) {
    return code >= '0' && code <= '9';
}

// 0-based position of the first letter (or digit) at or after from, or npos.
std::size_t findCharClassFrom(std::string_view text, std::size_t from, bool digits) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (digits ? isAsciiDigit(code) : isAsciiLetter(code))
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::string stripLowChars(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    int skip = 0;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (skip > 0)
            --skip;
        else if (keptByStripLowChars(code))
            out += c;
        if (code == kTelnetCommand)
            skip = kTelnetSkipCount;
    }
    return out;
}

std::string stripAnsiCodes(const std::string &text) {
    try {
        const std::string_view view(text);
        std::string out;
        out.reserve(text.size());
        // Both searches only move forward, and the first sequence without a letter ends the work,
        // so the text is read once.
        std::size_t start = 0; // 0-based start of the text not yet copied
        while (true) {
            const std::size_t escape = view.find("\x1b[", start);
            if (escape == std::string_view::npos)
                break;
            // Positions stay size_t here: the raw buffer may outgrow findCharClass's 32-bit index.
            const std::size_t letter = findCharClassFrom(view, escape + 2, false);
            if (letter == std::string_view::npos)
                break;
            out.append(view.substr(start, escape - start));
            start = letter + 1;
        }
        out.append(view.substr(start));
        return out;
    } catch (...) {
        return text;
    }
}

std::int32_t findCharClass(const std::string &text, std::int32_t start, bool digits) {
    // A start before the first character is no valid position.
    if (start < 1)
        return 0;
    const std::size_t found = findCharClassFrom(text, static_cast<std::size_t>(start) - 1, digits);
    if (found == std::string_view::npos || found >= static_cast<std::size_t>(INT32_MAX))
        return 0;
    return static_cast<std::int32_t>(found + 1);
}

} // namespace quay
