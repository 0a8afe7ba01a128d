// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_store.h"
#include "core/session_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quay {

// What a view of a conversation shows besides the received bytes.
struct ShownParts {
    bool sends = false; // every send, in its place among the arrivals
    bool times = false; // a time stamp before each arrival and each shown send
    bool operator==(const ShownParts &) const = default;
};

// One thing to show next when a conversation is shown anew.
struct ShowStep {
    enum class Kind : std::uint8_t {
        Received,  // the received bytes [offset, offset + length), as one piece
        TimeStamp, // the time timeMicros, on a line of its own
        Sent,      // the sent bytes [offset, offset + length) of the kept sends
        Event,     // the record's connection event number offset, at timeMicros, on a line of its own
    };
    Kind kind = Kind::Received;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t timeMicros = 0; // of a time stamp or an event
    bool operator==(const ShowStep &) const = default;
};

// The walk over a conversation that shows it anew: its steps, in order, make what showing each
// arrival and send as it came makes. Received bytes with nothing shown between them make one
// run, so that a large conversation shown without sends and times is one piece. With sends or
// times shown the record gives the order; without them all the received bytes are one run.
// The received bytes are all shown, in order, even those the record missed (it could not
// grow), so that nothing received is hidden.
// The walk reads the record and the received bytes as they are at each step: entries added
// meanwhile are walked too. Sent steps count offsets in the sends' bytes, one after the other.
class ConversationWalk {
public:
    ConversationWalk(const SessionRecord &record, const ByteStore &received, ShownParts parts);

    // The next step, or nothing once everything is shown.
    std::optional<ShowStep> next();

private:
    void walkEntry(const SessionRecord::Entry &entry);
    // The received bytes gathered since the last step, as a step of their own.
    void pushRun();
    void push(const ShowStep &step) { pending_[pendingEnd_++] = step; }
    std::int64_t receivedSize() const { return static_cast<std::int64_t>(received_->size()); }

    const SessionRecord *record_;
    const ByteStore *received_;
    ShownParts parts_;
    SessionRecord::Iterator entry_; // the next record entry to walk
    std::int64_t receivedShown_ = 0; // received bytes handed out so far
    std::int64_t runEnd_ = 0;        // received bytes [receivedShown_, runEnd_) wait to be shown
    std::int64_t sentOffset_ = 0;    // of the next send
    bool tailShown_ = false;         // the received bytes after the last entry
    // The steps one entry gives (a run, a stamp, a send), handed out one at a time.
    std::array<ShowStep, 3> pending_{};
    std::size_t pendingAt_ = 0;
    std::size_t pendingEnd_ = 0;
};

} // namespace quay
