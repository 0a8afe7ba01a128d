// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quay {

// Up to 256 colours, each named by a one-byte index so that a colour run fits in two bytes.
// A colour beyond the 256th maps to the nearest one already held: the traffic view needs two or
// three colours, so this only bounds what a careless caller can do to memory.
class Palette {
public:
    std::uint8_t indexOf(QRgb color) {
        color &= kRgbMask;
        if (hasLast_ && color == lastColor_)
            return lastIndex_;
        return lookUp(color);
    }

    QRgb color(std::uint8_t index) const { return colors_[index]; }

private:
    static constexpr QRgb kRgbMask = 0xFFFFFF;

    // Out of line, so that the common case above inlines where a colour is set.
    [[gnu::noinline]] std::uint8_t lookUp(QRgb color) {
        auto found = std::find(colors_.begin(), colors_.end(), color);
        std::uint8_t index;
        if (found != colors_.end()) {
            index = static_cast<std::uint8_t>(found - colors_.begin());
        } else if (colors_.size() < 256) {
            index = static_cast<std::uint8_t>(colors_.size());
            colors_.push_back(color);
        } else {
            index = nearest(color);
        }
        hasLast_ = true;
        lastColor_ = color;
        lastIndex_ = index;
        return index;
    }

    std::uint8_t nearest(QRgb color) const {
        auto distance = [color](QRgb other) {
            const int r = qRed(color) - qRed(other), g = qGreen(color) - qGreen(other),
                      b = qBlue(color) - qBlue(other);
            return r * r + g * g + b * b;
        };
        auto best = std::min_element(colors_.begin(), colors_.end(),
            [&](QRgb a, QRgb b) { return distance(a) < distance(b); });
        return static_cast<std::uint8_t>(best - colors_.begin());
    }

    std::vector<QRgb> colors_;
    bool hasLast_ = false;
    QRgb lastColor_ = 0;
    std::uint8_t lastIndex_ = 0;
};

} // namespace quay
