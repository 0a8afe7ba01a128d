// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quay {

// Removes leading and trailing spaces (code 32 only; tabs and line ends stay).
std::string trimSpaces(const std::string &text);

// Removes leading spaces (code 32 only).
std::string trimLeadingSpaces(const std::string &text);

} // namespace quay
