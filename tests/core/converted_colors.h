// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quay::test {

// The colours of the text convertData makes of bytes, worked out the plain way, byte by byte: a
// byte from 32 to 126 is one character in the text colour; any other byte is "CHR(" + its code +
// ")" in the marker colour, a line feed's followed by CR LF in the text colour. The colour comes
// from the byte, never from what the text spells.
inline void appendConvertedColors(std::string_view bytes, std::uint8_t text, std::uint8_t marker,
                                  std::vector<std::uint8_t> &colors) {
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 32 && code <= 126) {
            colors.push_back(text);
            continue;
        }
        colors.insert(colors.end(), ("CHR(" + std::to_string(code) + ")").size(), marker);
        if (code == '\n')
            colors.insert(colors.end(), 2, text);
    }
}

} // namespace quay::test
