// SPDX-License-Identifier: MIT
#include "core/paced_bytes.h"

#include <algorithm>

namespace quay {

// Only a byte pace carries state between calls, in intoStep_; a line pace just searches each piece
// afresh.
PacedBytes::Step PacedBytes::next(std::string_view bytes) {
    if (!pace_.isOn())
        return {bytes.size(), false};
    if (pace_.unit == Pace::Unit::Lines) {
        const std::size_t lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos)
            return {bytes.size(), false};
        return {lineFeed + 1, true};
    }
    // intoStep_ stays below bytesPerStep, so this cannot wrap: at 10 per step, pieces of 4 and 8
    // give 4, then 6 with a pause.
    const std::size_t length = std::min(pace_.bytesPerStep - intoStep_, bytes.size());
    intoStep_ += length;
    if (intoStep_ < pace_.bytesPerStep)
        return {length, false};
    intoStep_ = 0;
    return {length, true};
}

} // namespace quay
