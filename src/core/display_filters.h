// SPDX-License-Identifier: MIT
#pragma once

namespace quay {

// The View options a piece of received bytes is shown with.
struct DisplayFilters {
    bool hideAnsi = false;      // Hide ANSI Codes: ESC "[" ... letter sequences removed
    bool hideCharCodes = false; // Hide Character Codes: control bytes and telnet commands dropped
    // Show Telnet Commands: without Hide Character Codes, each telnet command as one marker
    // naming it
    bool showTelnet = false;
    bool operator==(const DisplayFilters &) const = default;
};

} // namespace quay
