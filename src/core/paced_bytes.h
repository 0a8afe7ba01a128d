// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace quay {

// How sent bytes are spread out in time: a pause after every so many bytes, or after each line
// feed; or none, when everything goes at once.
struct Pace {
    enum class Unit { Off, Bytes, Lines };

    Unit unit = Unit::Off;
    std::chrono::milliseconds delay{0};
    std::size_t bytesPerStep = 1; // for Unit::Bytes

    bool isOn() const { return unit != Unit::Off && delay.count() > 0 && bytesPerStep > 0; }
    bool operator==(const Pace &) const = default;
};

// Cuts bytes into the steps a pace sends between its pauses. The bytes may come in pieces: a step
// that a piece ends in the middle of goes on in the next piece, and the pause comes where the
// step ends, not where the piece does.
class PacedBytes {
public:
    explicit PacedBytes(const Pace &pace) : pace_(pace) {}

    struct Step {
        std::size_t length = 0;  // bytes from the front of the piece that go out now
        bool pauseAfter = false; // the step is complete: the pace's delay follows it
    };

    // The next step from the front of bytes; without a pace, all of them at once, no pause.
    Step next(std::string_view bytes);

private:
    Pace pace_;
    std::size_t intoStep_ = 0; // bytes of a Unit::Bytes step taken from earlier pieces
};

} // namespace quay
