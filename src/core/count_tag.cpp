// SPDX-License-Identifier: MIT
#include "core/count_tag.h"

#include "core/tags.h"

namespace quay {

// Fills the count into typed text by handing its decimal form to replaceText.
std::string expandCountTag(const std::string &typed, std::uint64_t count) {
    return replaceText(typed, kCountTag, std::to_string(count), 0, false);
}

} // namespace quay
