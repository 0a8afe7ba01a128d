// SPDX-License-Identifier: MIT
#include "core/filters.h"

#include <string_view>

namespace quay {

namespace {

// Filters received text for display and searches it for letters or digits. Both strip functions
// walk the text once, byte by byte, and copy what the shared byte rules do not drop; the state
// those rules need lives in the call, so nothing carries over to the next text. The search works
// on 0-based positions inside and 1-based ones outside.
bool isAsciiDigit(unsigned char code) {
    return code >= '0' && code <= '9';
}

// 0-based position of the first letter (or digit) at or after from, or npos.
std::size_t findCharClassFrom(std::string_view text, std::size_t from, CharClass charClass) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (charClass == CharClass::Digit ? isAsciiDigit(code) : isAsciiLetter(code))
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::string stripLowChars(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    // Passed to lowCharDropped for each character in order, so that a 255 can also drop the two
    // after it: 65, 255, 251, 1, 66 leaves "AB".
    std::uint8_t skip = 0;
    for (char c : text)
        if (!lowCharDropped(static_cast<unsigned char>(c), skip))
            out += c;
    return out;
}

std::string stripAnsiCodes(const std::string &text) {
    try {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        const auto end = static_cast<std::int64_t>(text.size());
        const std::int64_t lastLetter = lastLetterIn(bytes, 0, end);
        std::string out;
        out.reserve(text.size());
        bool inSequence = false;
        for (std::int64_t i = 0; i < end; ++i)
            if (!ansiRemoves(bytes, i, end, lastLetter, inSequence))
                out += static_cast<char>(bytes[i]);
        return out;
    } catch (...) {
        // A failure gives the text back unfiltered instead of a half-built result.
        return text;
    }
}

std::int32_t findCharClass(const std::string &text, std::int32_t start, CharClass charClass) {
    // A start before the first character is no valid position.
    if (start < 1)
        return 0;
    const std::size_t found = findCharClassFrom(text, static_cast<std::size_t>(start) - 1, charClass);
    // The result is found + 1, so a position of INT32_MAX or more would not fit. With "ab7", start
    // 1 and Digit, found is 2 and the result 3.
    if (found == std::string_view::npos || found >= static_cast<std::size_t>(INT32_MAX))
        return 0;
    return static_cast<std::int32_t>(found + 1);
}

} // namespace quay
