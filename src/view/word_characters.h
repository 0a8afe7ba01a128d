// SPDX-License-Identifier: MIT
#pragma once

namespace quay {

// The characters a double click in the traffic view, or a screen reader's word, takes together:
// letters, digits and '_', with the Latin-1 letters from 192 on.
inline bool isWordCharacter(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'
        || c >= 192;
}

} // namespace quay
