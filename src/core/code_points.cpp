// SPDX-License-Identifier: MIT
#include "core/code_points.h"

#include <cstdio>

namespace quay {

namespace {

// Formats code points for messages and joins UTF-16 surrogate pairs into single characters.
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::string codePointName(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

std::u32string codePoints(std::u16string_view text) {
    std::u32string characters;
    // One unit yields at most one character, so this is always enough room.
    characters.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            characters += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Steps over the low half, which would otherwise be added again by itself.
            ++i;
        } else {
            characters += static_cast<char32_t>(unit);
        }
    }
    return characters;
}

} // namespace quay
