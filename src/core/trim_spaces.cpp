// SPDX-License-Identifier: MIT
#include "core/trim_spaces.h"

namespace quay {

// Both functions search for the outermost characters that are not spaces and copy from there, so
// spaces inside the text stay.
std::string trimSpaces(const std::string &text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    // For "  a b " first is 2 and last is 4, giving 3 characters.
    return text.substr(first, last - first + 1);
}

std::string trimLeadingSpaces(const std::string &text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace quay
