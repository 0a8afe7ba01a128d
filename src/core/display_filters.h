// SPDX-License-Identifier: MIT
#pragma once

namespace quay {

// The View options a piece of received bytes is shown with.
struct DisplayFilters {
    bool hideAnsi = false;      // Hide ANSI Codes: ESC "[" ... letter sequences removed
    bool hideCharCodes = false; // Hide Character Codes: control bytes and telnet commands dropped
    bool operator==(const DisplayFilters &) const = default;
};

} // namespace quay
