// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>

namespace quay {

// What a repeated send does: how often, how many times, and whether <COUNT> is the number of
// each send.
struct RepeatPlan {
    std::chrono::milliseconds interval{1000};
    std::uint64_t times = 10; // 0: until stopped
    bool expandCount = true;

    bool untilStopped() const { return times == 0; }
};

} // namespace quay
