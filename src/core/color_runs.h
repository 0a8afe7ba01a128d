// SPDX-License-Identifier: MIT
#pragma once

#include "core/buffer_growth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quay {

// The colour of every character as runs. Closed runs are two-byte entries (palette index in the
// high byte, length - 1 in the low byte; a longer run takes several entries), with the absolute
// start of every kCheckpointEvery-th entry kept for random access: about 2.1 bytes per run. The
// last run stays open (an unbounded length), so appending and colouring inside the last run,
// which is what appending and colouring piece after piece does, costs O(1) and never touches
// older entries. Any other change re-encodes the entries from the one it touches to the end.
class ColorRunStore {
public:
    struct Run {
        std::uint8_t color = 0;
        std::int64_t length = 0;
    };

    std::int64_t length() const { return closedLength_ + tail_.length; }

    void clear() {
        entries_.clear();
        entries_.shrink_to_fit();
        checkpoints_.clear();
        checkpoints_.shrink_to_fit();
        closedLength_ = 0;
        tail_ = {};
    }

    void append(std::uint8_t color, std::int64_t count) {
        if (count <= 0)
            return;
        if (tail_.length > 0 && tail_.color != color)
            closeTail();
        if (tail_.length == 0)
            tail_.color = color;
        tail_.length += count;
    }

    void recolor(std::int64_t start, std::int64_t end, std::uint8_t color) {
        if (start >= end)
            return;
        if (start >= closedLength_) { // inside the open last run
            if (tail_.color == color)
                return;
            // Colouring piece after piece: a short range inside the open run,
            // closed together with what comes before it.
            const std::int64_t total = length();
            if (end < total && closeQuickly(tail_.color, start - closedLength_)) {
                tail_.length = total - start;
                if (closeQuickly(color, end - start)) {
                    tail_.length = total - end;
                    return;
                }
            }
            const std::uint8_t old = tail_.color;
            const std::int64_t after = length() - end;
            tail_.length = start - closedLength_;
            if (tail_.length > 0)
                closeTail();
            append(color, end - start);
            append(old, after);
            return;
        }
        rewriteFrom(start, [&](std::uint8_t old, std::int64_t pos, std::int64_t count) {
            const std::int64_t stop = pos + count;
            const std::int64_t a = std::clamp(start, pos, stop), b = std::clamp(end, pos, stop);
            append(old, a - pos);
            append(color, b - a);
            append(old, stop - b);
        });
    }

    // Replaces `removed` characters at `start` by `inserted` characters of `color`.
    void replace(std::int64_t start, std::int64_t removed, std::int64_t inserted,
                 std::uint8_t color) {
        if (start >= length()) {
            append(color, inserted);
            return;
        }
        bool done = false;
        rewriteFrom(start, [&](std::uint8_t old, std::int64_t pos, std::int64_t count) {
            const std::int64_t stop = pos + count;
            append(old, std::clamp(start, pos, stop) - pos);
            if (!done && start <= stop) {
                append(color, inserted);
                done = true;
            }
            append(old, stop - std::clamp(start + removed, pos, stop));
        });
    }

    std::uint8_t colorAt(std::int64_t position) const {
        if (position >= closedLength_)
            return tail_.color;
        return colorOf(entries_[locate(position).index]);
    }

    // Calls visit(color, start, count) for each maximal run, clipped to [from, to).
    template <typename Visit>
    void forEachRun(std::int64_t from, std::int64_t to, Visit visit) const {
        to = std::min(to, length());
        if (from >= to)
            return;
        Run pending;
        std::int64_t pendingStart = from;
        auto feed = [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
            const std::int64_t a = std::max(start, from), b = std::min(start + count, to);
            if (a >= b)
                return;
            if (pending.length > 0 && pending.color == color) {
                pending.length += b - a;
                return;
            }
            if (pending.length > 0)
                visit(pending.color, pendingStart, pending.length);
            pending = {color, b - a};
            pendingStart = a;
        };
        if (from < closedLength_) {
            Located at = locate(from);
            for (std::size_t i = at.index; i < entries_.size() && at.start < to; ++i) {
                feed(colorOf(entries_[i]), at.start, lengthOf(entries_[i]));
                at.start += lengthOf(entries_[i]);
            }
        }
        feed(tail_.color, closedLength_, tail_.length);
        if (pending.length > 0)
            visit(pending.color, pendingStart, pending.length);
    }

private:
    static constexpr std::int64_t kMaxEntryLength = 256;
    static constexpr std::size_t kCheckpointEvery = 64;
    // How far ahead the indexes reserve (see core/buffer_growth.h).
    static constexpr std::size_t kRunsAhead = 1024 * kGrowthMiB;
    static constexpr std::size_t kCheckpointsAhead = 64 * kGrowthMiB;

    struct Located {
        std::size_t index;
        std::int64_t start;
    };

    static std::uint8_t colorOf(std::uint16_t entry) { return static_cast<std::uint8_t>(entry >> 8); }
    static std::int64_t lengthOf(std::uint16_t entry) { return (entry & 0xFF) + 1; }
    static std::uint16_t entryOf(std::uint8_t color, std::int64_t count) {
        return static_cast<std::uint16_t>((color << 8) | (count - 1));
    }

    // The closed entry holding position (which is before the open run).
    Located locate(std::int64_t position) const {
        const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position);
        const std::size_t checkpoint = static_cast<std::size_t>(after - checkpoints_.begin()) - 1;
        Located at{checkpoint * kCheckpointEvery, checkpoints_[checkpoint]};
        while (at.start + lengthOf(entries_[at.index]) <= position)
            at.start += lengthOf(entries_[at.index++]);
        return at;
    }

    // Moves the open run into the entries.
    void closeTail() {
        const std::int64_t count = tail_.length;
        if (closeQuickly(tail_.color, count)) {
            tail_.length = 0;
            return;
        }
        closeTailInSteps();
    }

    // Closes `count` characters of `color` after the last entry (the open run's length is the
    // caller's to adjust) when that takes one entry with room for it and no new checkpoint;
    // otherwise changes nothing and returns false.
    bool closeQuickly(std::uint8_t color, std::int64_t count) {
        if (count == 0)
            return true;
        if (!entries_.empty() && colorOf(entries_.back()) == color) {
            const std::int64_t merged = lengthOf(entries_.back()) + count;
            if (merged > kMaxEntryLength)
                return false;
            entries_.back() = entryOf(color, merged);
        } else {
            if (count > kMaxEntryLength || entries_.size() % kCheckpointEvery == 0
                || entries_.size() == entries_.capacity())
                return false;
            entries_.push_back(entryOf(color, count));
        }
        closedLength_ += count;
        return true;
    }

    // Lengths move over step by step, so that even a failed allocation leaves the runs covering
    // what they covered.
    void closeTailInSteps() {
        if (!entries_.empty() && colorOf(entries_.back()) == tail_.color) {
            const std::int64_t take =
                std::min(tail_.length, kMaxEntryLength - lengthOf(entries_.back()));
            if (take > 0) {
                entries_.back() = entryOf(tail_.color, lengthOf(entries_.back()) + take);
                closedLength_ += take;
                tail_.length -= take;
            }
        }
        reserveFor(entries_, static_cast<std::size_t>(tail_.length / kMaxEntryLength + 1), kRunsAhead);
        while (tail_.length > 0) {
            const std::int64_t take = std::min(tail_.length, kMaxEntryLength);
            if (entries_.size() % kCheckpointEvery == 0) {
                reserveFor(checkpoints_, 1, kCheckpointsAhead);
                checkpoints_.push_back(closedLength_);
            }
            entries_.push_back(entryOf(tail_.color, take));
            closedLength_ += take;
            tail_.length -= take;
        }
    }

    // Drops every run from the one holding `from` on and appends them again through
    // reemit(color, start, count), which applies the change on the way.
    template <typename Reemit>
    void rewriteFrom(std::int64_t from, Reemit reemit) {
        const Located at = from >= closedLength_ ? Located{entries_.size(), closedLength_}
                                                 : locate(from);
        const std::vector<std::uint16_t> rest(entries_.begin() + static_cast<std::ptrdiff_t>(at.index),
                                              entries_.end());
        const Run oldTail = tail_;
        entries_.resize(at.index);
        checkpoints_.resize((at.index + kCheckpointEvery - 1) / kCheckpointEvery);
        closedLength_ = at.start;
        tail_ = {};
        std::int64_t position = at.start;
        for (std::uint16_t entry : rest) {
            reemit(colorOf(entry), position, lengthOf(entry));
            position += lengthOf(entry);
        }
        if (oldTail.length > 0)
            reemit(oldTail.color, position, oldTail.length);
    }

    std::vector<std::uint16_t> entries_;
    std::vector<std::int64_t> checkpoints_; // start of entries_[k * kCheckpointEvery]
    std::int64_t closedLength_ = 0;         // characters covered by entries_
    Run tail_;                              // the open last run
};

} // namespace quay
