// SPDX-License-Identifier: MIT
#include "core/conversation_walk.h"

#include <algorithm>

namespace quay {

// Turns a recorded conversation into steps handed out one at a time. next() empties a small queue
// before walking another record entry, and queues the remaining received bytes after the last
// entry. Arrivals only move the end of a run, which is queued once something else must be shown
// after it. Record and store are held by pointer, so both must outlive the walk.
ConversationWalk::ConversationWalk(const SessionRecord &record, const ByteStore &received,
                                   ShownParts parts)
    : record_(&record), received_(&received), parts_(parts), entry_(record.entries().begin()) {}

std::optional<ShowStep> ConversationWalk::next() {
    const bool inRecordOrder = parts_.sends || parts_.times || record_->hasEvents();
    // Loops because an entry may queue nothing: a hidden send, or an arrival while times are off.
    while (pendingAt_ == pendingEnd_) {
        pendingAt_ = pendingEnd_ = 0;
        if (inRecordOrder && entry_ != record_->entries().end()) {
            walkEntry(*entry_++);
        } else if (!tailShown_) {
            runEnd_ = receivedSize();
            pushRun();
            tailShown_ = true;
        } else {
            return std::nullopt;
        }
    }
    return pending_[pendingAt_++];
}

void ConversationWalk::walkEntry(const SessionRecord::Entry &entry) {
    if (entry.direction() == SessionRecord::Direction::Event) {
        pushRun();
        push({.kind = ShowStep::Kind::Event, .offset = static_cast<std::int64_t>(entry.offset),
              .timeMicros = entry.timeMicros});
    } else if (entry.direction() == SessionRecord::Direction::Received) {
        if (parts_.times) {
            // Queues earlier arrivals ahead of the stamp; this entry's own bytes join the run
            // after it.
            pushRun();
            push({.kind = ShowStep::Kind::TimeStamp, .timeMicros = entry.timeMicros});
        }
        const auto end = static_cast<std::int64_t>(entry.offset + entry.length);
        // Capped at what the store holds, and never moved back. Without times, arrivals [0, 5) and
        // [5, 8) move the end to 5, then 8: one run.
        runEnd_ = std::max(runEnd_, std::min(end, receivedSize()));
    } else if (parts_.sends) {
        pushRun();
        if (parts_.times)
            push({.kind = ShowStep::Kind::TimeStamp, .timeMicros = entry.timeMicros});
        const auto length = static_cast<std::int64_t>(entry.length);
        push({.kind = ShowStep::Kind::Sent, .offset = sentOffset_, .length = length});
        sentOffset_ += length;
    }
}

void ConversationWalk::pushRun() {
    if (runEnd_ > receivedShown_)
        push({.kind = ShowStep::Kind::Received, .offset = receivedShown_,
              .length = runEnd_ - receivedShown_});
    receivedShown_ = std::max(receivedShown_, runEnd_);
}

} // namespace quay
