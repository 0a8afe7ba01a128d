// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string>

namespace quay::test {

// A byte text from character codes, for tables that speak in codes.
inline std::string bytesOf(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes)
        text += static_cast<char>(static_cast<unsigned char>(code));
    return text;
}

} // namespace quay::test
