// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A broken property stops the run at once; libFuzzer then saves the input that broke it.
#define FUZZ_CHECK(condition, message)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed at %s:%d: %s\n", __FILE__, __LINE__, message);   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace quay::fuzz {

// True if every character of part appears in whole, in the same order.
inline bool isSubsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string_view::npos)
            return false;
        ++at;
    }
    return true;
}

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

inline std::string asText(const unsigned char *data, std::size_t size) {
    return std::string(reinterpret_cast<const char *>(data), size);
}

} // namespace quay::fuzz
