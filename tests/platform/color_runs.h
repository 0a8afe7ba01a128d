// SPDX-License-Identifier: MIT
#pragma once

#include "platform/traffic_view.h"

#include <cstdint>
#include <vector>

namespace quay::test {

// A colour per character folded into runs, as TrafficView::colorRuns() gives them: the plain
// form a reference model of the view's text is compared in.
inline std::vector<TrafficView::ColorRun> colorRunsOf(const std::vector<QRgb> &colors) {
    std::vector<TrafficView::ColorRun> runs;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!runs.empty() && runs.back().color == colors[i])
            ++runs.back().length;
        else
            runs.push_back({static_cast<std::int64_t>(i), 1, colors[i]});
    }
    return runs;
}

} // namespace quay::test
