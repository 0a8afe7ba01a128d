// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace quay::test {

// A colour per character folded into runs of {start, length, color}, the way the model and the
// view report them: the plain form a reference of the view's text is compared in.
template <typename Run, typename Color>
std::vector<Run> colorRunsOf(const std::vector<Color> &colors) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!runs.empty() && runs.back().color == colors[i])
            ++runs.back().length;
        else
            runs.push_back({static_cast<std::int64_t>(i), 1, colors[i]});
    }
    return runs;
}

} // namespace quay::test
