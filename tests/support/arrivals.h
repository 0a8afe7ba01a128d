// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversation.h"

#include <cstring>
#include <string>
#include <string_view>

namespace quay::test {

// Takes bytes into a conversation as one arrival, the way the reader of a socket does.
inline Conversation::Arrival arrive(Conversation &conversation, std::string_view bytes) {
    std::string spill;
    spill.reserve(bytes.size());
    return conversation.receive(
        bytes.size(),
        [bytes](char *into, std::size_t count) {
            std::memcpy(into, bytes.data(), count);
            return count;
        },
        spill);
}

} // namespace quay::test
