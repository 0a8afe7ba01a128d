// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quay {

// The tag a repeated send replaces by the number of the send, in decimal, from 1.
inline constexpr const char *kCountTag = "<COUNT>";

// Replaces every <COUNT> in typed by count. It is replaced before the other tags are expanded,
// so that it may stand inside a numeric tag: <CHR(<COUNT>)> sends the byte of that number.
std::string expandCountTag(const std::string &typed, std::uint64_t count);

} // namespace quay
