// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

namespace quay::test {

// A byte text from character codes, for tables that speak in codes.
inline std::string bytesOf(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes)
        text += static_cast<char>(static_cast<unsigned char>(code));
    return text;
}

// count bytes of every value, the same for the same seed.
inline std::string randomBytes(std::size_t count, unsigned seed = 20150511) {
    std::mt19937_64 random(seed);
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t j = 0; j < 8 && i + j < count; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

} // namespace quay::test
