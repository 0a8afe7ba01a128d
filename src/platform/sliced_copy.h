// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard_text.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quay {

// The clipboard text of a copy, made a slice at a time so that a large copy leaves the event
// loop its turns between slices: Copy's characters with LF line ends (LfText), or Copy as Tags'
// send-line text of the bytes behind the selection (bytesAsTags). What it reads is a sequence of
// characters or bytes that read hands over a range at a time; the sequence must stay the same
// while the copy is made. Copy as Tags counts its text before making it, so that a text over the
// limit is refused without being made.
class SlicedCopy {
public:
    // Hands [from, to) of the sequence to visit in pieces.
    using Read = std::function<void(std::int64_t from, std::int64_t to,
                                    const std::function<bool(std::string_view)> &visit)>;
    using Clock = std::chrono::steady_clock;
    enum class Kind { Characters, Tags };
    enum class State { Working, Done, TooLarge };

    // A copy of the count characters or bytes read gives; limit is the most characters its
    // text may have. One whose sequence alone is too long is TooLarge at once. Throws
    // std::bad_alloc when there is no room for the text.
    SlicedCopy(Kind kind, std::int64_t count, Read read, std::int64_t limit);

    // Makes more of the text, a piece at a time, until deadline has passed (one piece at least).
    State step(Clock::time_point deadline);
    State state() const { return state_; }
    // The text, once Done.
    QString take();

private:
    void stepCharacters();
    void stepTags();
    std::int64_t nextPieceEnd() const;

    Kind kind_;
    std::int64_t count_;
    Read read_;
    std::int64_t limit_;
    State state_ = State::Working;
    std::int64_t at_ = 0;        // of the sequence: what is made (or counted) so far
    bool counting_ = true;       // Copy as Tags: its text is counted first
    std::int64_t tagLength_ = 0; // the characters counted so far
    std::string piece_;          // Copy as Tags: the bytes of a piece and the one after it
    std::optional<LfText> characters_;
    QString tags_;
};

} // namespace quay
