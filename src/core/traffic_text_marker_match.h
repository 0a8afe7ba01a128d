// SPDX-License-Identifier: MIT
// The marker match the index pass keeps (traffic_text_index.cpp's own; not for other parts of
// the program).
#pragma once

#include "core/byte_rules.h"
#include "core/byte_runs.h"
#include "core/traffic_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace quay {

// The marker match of a converted piece at any byte, worked out as the index pass needs it for
// a checkpoint that does not follow a ")" and for the piece's end. Between the last ")" and the
// byte asked for, every byte shown is printable and shows as one character, so the match is a
// walk over those bytes; it goes on from where it was last asked for, so that over a piece it
// walks each byte at most once.
class TrafficText::MarkerMatch {
public:
    MarkerMatch(const unsigned char *bytes, const MatchState &state)
        : bytes_(bytes), raw_(state.raw), display_(state.display), partial_(state.partial),
          openMarker_(state.openMarker) {}
    MatchState state() const {
        return {raw_, display_, static_cast<std::uint8_t>(partial_), openMarker_};
    }

    // A ")" ends the byte at raw - 1, its text ending at display: no match is under way there.
    void closedBefore(std::int64_t raw, std::int64_t display) {
        if (raw <= raw_)
            return;
        raw_ = raw;
        display_ = display;
        partial_ = 0;
        openMarker_ = -1;
    }

    // The match just before the byte at raw (no ")" shown between the last closedBefore and raw),
    // when every byte between shows as itself: in a piece without Hide ANSI Codes, or a stretch
    // of one without an escape.
    void advanceTo(std::int64_t raw) {
        if (raw_ < raw && openMarker_ < 0)
            plain(raw_, raw);
        raw_ = std::max(raw_, raw);
    }

    // Under Hide ANSI Codes the index pass keeps the match block by block: the block at `at` has
    // been gone through up to raw, its text ending at display, and the bytes it leaves after its
    // last one that ends a match are `tail`, with the "("s among them at `opens` (see AnsiBlock).
    void block(const unsigned char *at, const AnsiBlock &block, std::int64_t raw,
               std::int64_t display) {
        if (openMarker_ < 0 && block.tail != 0) {
            for (std::uint64_t opens = block.opens; opens != 0; opens &= opens - 1) {
                const int open = std::countr_zero(opens);
                const std::uint64_t before = block.tail & ((std::uint64_t{1} << open) - 1);
                if (endsWithMarkerStart(at, before)) {
                    openMarker_ = display - block.tailLength + std::popcount(before)
                        + 1 - static_cast<std::int64_t>(kMarkerOpen.size());
                    partial_ = 0; // the match is whole, as step() leaves it
                    break;
                }
            }
            // A match under way ends with one of the letters of "CHR".
            if (openMarker_ < 0)
                partial_ = block.endsInMarkerLetter ? partialAfter(at, block.tail) : 0;
        }
        raw_ = std::max(raw_, raw);
        display_ = display;
    }

    std::uint8_t partial() const { return static_cast<std::uint8_t>(partial_); }
    std::int64_t openMarker() const { return openMarker_; }
    bool clean() const { return partial_ == 0 && openMarker_ < 0; }

private:
    // One shown character through the match.
    void step(char c) {
        if (c != kMarkerOpen[partial_]) {
            partial_ = c == kMarkerOpen[0] ? 1 : 0;
        } else if (++partial_ == kMarkerOpen.size()) {
            openMarker_ = display_ + 1 - static_cast<std::int64_t>(kMarkerOpen.size());
            partial_ = 0;
        }
        ++display_;
    }

    // The shown characters of "CHR" that the bytes at `shown` (bits of the block at `at`, each a
    // character) end with, oldest first, after those the match held before the block.
    std::size_t lastShown(const unsigned char *at, std::uint64_t shown, std::array<char, 3> &chars) const {
        std::size_t count = 0;
        for (; shown != 0 && count < chars.size(); ++count) {
            const int last = 63 - std::countl_zero(shown);
            chars[chars.size() - 1 - count] = static_cast<char>(at[last]);
            shown &= ~(std::uint64_t{1} << last);
        }
        return count;
    }

    // Whether the characters before a "(" (at `before`, then those before the block) are "CHR".
    bool endsWithMarkerStart(const unsigned char *at, std::uint64_t before) const {
        std::array<char, 3> chars{};
        const std::size_t count = lastShown(at, before, chars);
        const std::size_t held = chars.size() - count; // wanted from before the block
        return (held == 0 || partial_ == held)
            && std::equal(chars.begin() + static_cast<std::ptrdiff_t>(held), chars.end(),
                          kMarkerOpen.begin() + static_cast<std::ptrdiff_t>(held));
    }

    // The match after the characters at `shown`, with no whole "CHR(" among them: "CHR(" overlaps
    // no shift of itself, so the last three characters alone decide it.
    std::size_t partialAfter(const unsigned char *at, std::uint64_t shown) const {
        std::array<char, 3> chars{};
        const std::size_t count = lastShown(at, shown, chars);
        std::size_t partial = count == chars.size() ? 0 : partial_;
        for (std::size_t k = chars.size() - count; k < chars.size(); ++k)
            partial = chars[k] == kMarkerOpen[partial] ? partial + 1 : chars[k] == kMarkerOpen[0] ? 1 : 0;
        return partial;
    }

    // Bytes [from, to) that all show as themselves: a search instead of a step per byte. "CHR("
    // overlaps no shift of itself, so after no whole match the last three bytes alone give the
    // partial one.
    void plain(std::int64_t from, std::int64_t to) {
        const auto *chars = reinterpret_cast<const char *>(bytes_);
        const auto few = static_cast<std::int64_t>(kMarkerOpen.size());
        for (; from < to && (partial_ > 0 || to - from < few) && openMarker_ < 0; ++from)
            step(chars[from]);
        if (from >= to || openMarker_ >= 0)
            return;
        const std::string_view text(chars + from, static_cast<std::size_t>(to - from));
        const std::size_t found = text.find(kMarkerOpen);
        if (found != std::string_view::npos) {
            openMarker_ = display_ + static_cast<std::int64_t>(found);
            display_ += static_cast<std::int64_t>(found + kMarkerOpen.size());
            return;
        }
        const std::int64_t tail = std::max(from, to - static_cast<std::int64_t>(kMarkerOpen.size() - 1));
        display_ += tail - from;
        for (std::int64_t k = tail; k < to; ++k)
            step(chars[k]);
    }

    const unsigned char *bytes_;
    std::int64_t raw_;
    std::int64_t display_;
    std::size_t partial_ = 0;
    std::int64_t openMarker_ = -1;
};

} // namespace quay
