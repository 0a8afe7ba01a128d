// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quay {

// Replaces find by replacement: count < 1 means all occurrences; repeat searches again until find
// no longer occurs (count unused). An empty find, or find equal to replacement, changes nothing.
// Never throws: a failure gives an empty text.
std::string replaceText(const std::string &text, const std::string &find,
                        const std::string &replacement, std::int32_t count, bool repeat);

// Expands the send line's tags: first the 54 named tags in their fixed order, then the numeric
// tags <CHR(n)>. Throws Failure when a numeric tag's value does not fit 32 bits; the window
// routine of the same name traps it.
std::string expandSpecialChars(const std::string &typed);

} // namespace quay
