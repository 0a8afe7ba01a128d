// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quay {

// How messages name a character: "U+0041", "U+20AC", "U+1F600" (at least four hex digits).
std::string codePointName(char32_t codePoint);

// The characters of a UTF-16 text, as the user typed them: a surrogate pair is one character,
// a surrogate without its partner stands for itself.
std::u32string codePoints(std::u16string_view text);

} // namespace quay
