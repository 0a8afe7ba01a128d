// SPDX-License-Identifier: MIT
#include "core/conversation.h"

#include "core/buffer_growth.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quay {

Conversation::Conversation() : clock_(&SessionRecord::nowMicros) {}

Conversation::~Conversation() = default;

void Conversation::addObserver(ConversationObserver *observer) { observers_.push_back(observer); }

void Conversation::removeObserver(ConversationObserver *observer) {
    std::erase(observers_, observer);
}

Conversation::Arrival Conversation::announceArrival(std::size_t start, std::string &spill) {
    // Past a mebibyte the pages for what a flood brings next are made present meanwhile, within
    // the room the store has made usable: a small share of what is held and at least as much as
    // this arrival brought, for the next is likely as large.
    const std::size_t size = received_.size();
    if (size >= kGrowthMiB) {
        const std::size_t ahead = std::min(std::max(size / 256, size - start), received_.room());
        pagesAhead_.request(received_.end(), received_.end() + ahead);
    }
    if (size == start)
        return Arrival::Taken;
    const ConversationObserver::Piece piece{static_cast<std::int64_t>(start),
                                            static_cast<std::int64_t>(size - start), clock_()};
    try {
        tell([&](ConversationObserver &observer) { observer.received(piece); });
    } catch (const std::bad_alloc &) {
        // The arrival waits aside, in the room kept for it, and the received bytes drop it
        // (shrinking allocates nothing).
        spill.assign(received_.view().substr(start));
        received_.shrink(start);
        return Arrival::Refused;
    }
    record_.addReceived(start, size - start, piece.timeMicros);
    return Arrival::Taken;
}

void Conversation::addSent(std::string_view bytes) {
    const std::int64_t time = clock_();
    makeRoomToKeep(bytes);
    record_.addSent(bytes, time);
    if (keepsSent_)
        sent_.append(bytes);
    tell([&](ConversationObserver &observer) { observer.sent(bytes, time); });
}

void Conversation::addEvent(const ConnectionEvent &event) {
    const std::int64_t time = clock_();
    record_.addEvent(event, time);
    tell([&](ConversationObserver &observer) { observer.connectionEvent(event, time); });
}

std::uint32_t Conversation::addSentFile(const std::string &path) { return record_.addSentFile(path); }

void Conversation::addSentFilePiece(std::uint32_t source, std::uint64_t offset,
                                    std::string_view bytes) {
    const std::int64_t time = clock_();
    makeRoomToKeep(bytes);
    record_.addSentFilePiece(source, offset, bytes.size(), time);
    if (keepsSent_)
        sent_.append(bytes);
    tell([&](ConversationObserver &observer) { observer.sent(bytes, time); });
}

void Conversation::makeRoomToKeep(std::string_view bytes) {
    if (keepsSent_ && !sent_.makeRoom(bytes.size()))
        throw std::bad_alloc();
}

void Conversation::queueSent(std::string_view bytes) {
    pending_.add(SessionRecord::kSentSource, 0, bytes);
}

void Conversation::queueSentFilePiece(std::uint32_t source, std::uint64_t offset,
                                      std::string_view bytes) {
    pending_.add(source, offset, bytes);
}

void Conversation::queuedBytesTaken(std::uint64_t count) {
    pending_.take(count, [this](const PendingSends::Part &part) {
        if (part.source == SessionRecord::kSentSource)
            addSent(part.bytes);
        else
            addSentFilePiece(part.source, part.offset, part.bytes);
    });
}

void Conversation::keepSentBytes() {
    ByteStore bytes;
    record_.visit(received_, [&](const SessionRecord::Entry &entry, std::string_view piece) {
        if (entry.direction() == SessionRecord::Direction::Sent)
            bytes.append(piece);
        return true;
    });
    sent_ = std::move(bytes);
    keepsSent_ = true;
}

void Conversation::dropSentBytes() {
    keepsSent_ = false;
    releases_.release(std::exchange(sent_, ByteStore()));
}

// Whatever reads the bytes lets go of them first (a view, which reads its old text once more
// to tell assistive technology what went), and before a re-render under way ends, so that what
// waits for it finds the view empty. Unmapping the pages of a large buffer takes tens of
// milliseconds, so the buffers are freed on a thread of their own, which then hands the heap's
// free pages back too, so that a cleared conversation costs what a fresh one does. New arrivals
// go into fresh buffers meanwhile.
void Conversation::clear() {
    tell([](ConversationObserver &observer) { observer.clearing(); });
    if (reRendering())
        endReRender();
    pagesAhead_.cancel();
    releases_.release(std::exchange(received_, ByteStore()));
    releases_.release(std::exchange(sent_, ByteStore()));
    record_.clear();
    pending_.forget();
    tell([](ConversationObserver &observer) { observer.cleared(); });
}

void Conversation::startReRender(ShownParts parts) {
    parts.sends = parts.sends && keepsSent_;
    reRender_.emplace(record_, received_, parts);
    tell([](ConversationObserver &observer) { observer.reRenderStarted(); });
}

std::optional<ShowStep> Conversation::nextReRenderStep() {
    return reRender_ ? reRender_->next() : std::nullopt;
}

void Conversation::endReRender() {
    reRender_.reset();
    tell([](ConversationObserver &observer) { observer.reRenderEnded(); });
}

} // namespace quay
