// SPDX-License-Identifier: MIT
#include "reference/display_text.h"

namespace quay {

std::string convertData(const std::string &bytes) {
    std::string out;
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code <= 126)
            out += c;
        else
            out += "CHR(" + std::to_string(code) + ")";
        if (code == 10)
            out += "\r\n";
    }
    return out;
}

void appendConvertedData(const std::string &bytes, std::string &out) {
    // Converted first, so that appending a buffer to itself converts what it held.
    out += convertData(bytes);
}

} // namespace quay
