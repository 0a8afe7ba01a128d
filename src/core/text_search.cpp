// SPDX-License-Identifier: MIT
#include "core/text_search.h"

#include "core/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace quay {

namespace {

// Lower case for the letters of ASCII and Latin-1 (the multiplication sign is no letter).
unsigned char lower(unsigned char c) {
    const bool ascii = c >= 'A' && c <= 'Z';
    const bool latin1 = c >= 0xC0 && c <= 0xDE && c != 0xD7;
    return static_cast<unsigned char>(ascii || latin1 ? c + 32 : c);
}

// The same on the eight bytes of a word at once: every upper-case letter has bit 5 clear, and
// its lower case is it with bit 5 set. Each byte is split into its top bit and the seven below,
// so that the range tests below add no carry into the next byte.
std::uint64_t lowerWord(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t tops = 0x80 * ones;
    const std::uint64_t high = word & tops;
    const std::uint64_t low = word & ~tops;
    // Top bit of each byte set where its low seven bits are at least at, or above at.
    const auto atLeast = [low](unsigned at) { return (low + (0x80 - at) * ones) & tops; };
    const auto above = [low](unsigned at) { return (low + (0x7F - at) * ones) & tops; };
    const std::uint64_t ascii = ~high & atLeast('A') & ~above('Z');
    const std::uint64_t notTimes = ((low ^ (0x57 * ones)) + 0x7F * ones) & tops; // not 0xD7
    const std::uint64_t latin1 = high & atLeast(0x40) & ~above(0x5E) & notTimes;
    return word | ((ascii | latin1) >> 2);
}

// Copies count characters to out, in lower case.
void copyFolded(const char *from, std::size_t count, char *out) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        word = lowerWord(word);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < count; ++i)
        out[i] = static_cast<char>(lower(static_cast<unsigned char>(from[i])));
}

} // namespace

TextSearch::TextSearch(std::string pattern, std::int64_t textLength, std::int64_t from,
                       Direction direction, Case matchCase, std::int64_t chunkCharacters)
    : pattern_(std::move(pattern)), length_(textLength), direction_(direction), case_(matchCase),
      chunkCharacters_(std::max<std::int64_t>(chunkCharacters, 1)) {
    from = std::clamp<std::int64_t>(from, 0, length_);
    if (direction_ == Direction::Forward) {
        spans_[0] = {from, length_};
        spans_[1] = {0, from};
    } else {
        spans_[0] = {0, from};
        spans_[1] = {from, length_};
    }
    if (case_ == Case::Ignore)
        copyFolded(pattern_.data(), pattern_.size(), pattern_.data());
    if (pattern_.empty() || static_cast<std::int64_t>(pattern_.size()) > length_) {
        state_ = State::NotFound;
        return;
    }
    // A match may not run past the text's end.
    const std::int64_t lastStart = length_ - static_cast<std::int64_t>(pattern_.size()) + 1;
    for (Span &span : spans_) {
        span.end = std::min(span.end, lastStart);
        span.begin = std::min(span.begin, span.end);
        chunks_ += chunkCount(span);
    }
}

std::int64_t TextSearch::chunkCount(const Span &span) const {
    return (span.end - span.begin + chunkCharacters_ - 1) / chunkCharacters_;
}

TextSearch::Span TextSearch::chunk(std::int64_t index) const {
    const std::int64_t inFirst = chunkCount(spans_[0]);
    const Span &span = index < inFirst ? spans_[0] : spans_[1];
    if (index >= inFirst)
        index -= inFirst;
    if (direction_ == Direction::Forward) {
        const std::int64_t begin = span.begin + index * chunkCharacters_;
        return {begin, std::min(begin + chunkCharacters_, span.end)};
    }
    const std::int64_t end = span.end - index * chunkCharacters_;
    return {std::max(end - chunkCharacters_, span.begin), end};
}

std::int64_t TextSearch::searchChunk(const Reader &read, const Span &starts, char *text) const {
    const auto overlap = static_cast<std::int64_t>(pattern_.size()) - 1;
    const auto capacity = static_cast<std::size_t>(chunkCharacters_ + overlap);
    std::size_t size = 0;
    read(starts.begin, starts.end + overlap, [&](std::string_view piece) {
        const std::size_t count = std::min(piece.size(), capacity - size);
        if (case_ == Case::Ignore)
            copyFolded(piece.data(), count, text + size);
        else
            std::memcpy(text + size, piece.data(), count);
        size += count;
        return size < capacity;
    });
    const std::int64_t count = starts.end - starts.begin;
    const std::boyer_moore_horspool_searcher searcher(pattern_.begin(), pattern_.end());
    const char *const first = text;
    const char *const last = first + size;
    std::int64_t found = -1;
    for (const char *from = first;;) {
        const char *at = std::search(from, last, searcher);
        if (at == last || at - first >= count)
            break;
        found = at - first;
        if (direction_ == Direction::Forward)
            break;
        from = at + 1; // going back, the last match in the chunk comes first
    }
    return found < 0 ? -1 : starts.begin + found;
}

TextSearch::State TextSearch::step(const Reader &read, Clock::time_point deadline,
                                   WorkerPool *pool) {
    if (state_ != State::Searching)
        return state_;
    if (nextChunk_ >= chunks_) {
        state_ = State::NotFound;
        return state_;
    }
    // Chunks are taken in order; one is taken only before the deadline (the caller's first one
    // whatever the time) and is then always searched, unless a match has been found before it.
    // So when the step ends, every chunk before the counter has been searched, or lies after
    // the first chunk found to hold a match.
    std::atomic<std::int64_t> next{nextChunk_};
    std::atomic<std::int64_t> firstFound{chunks_}; // the earliest chunk with a match so far
    std::mutex foundMutex;
    std::int64_t foundAt = -1;
    const auto job = [&](int thread) {
        // Not set to anything: what a read fills is all that is looked at.
        const std::unique_ptr<char[]> text(
            new char[static_cast<std::size_t>(chunkCharacters_) + pattern_.size()]);
        for (bool first = thread == 0;; first = false) {
            if (!first && Clock::now() >= deadline)
                return;
            const std::int64_t index = next.fetch_add(1);
            if (index >= chunks_ || index > firstFound.load())
                return;
            const std::int64_t at = searchChunk(read, chunk(index), text.get());
            if (at < 0)
                continue;
            const std::lock_guard lock(foundMutex);
            if (index < firstFound.load()) {
                firstFound.store(index);
                foundAt = at;
            }
            return;
        }
    };
    if (pool)
        pool->run(job);
    else
        job(0);
    if (foundAt >= 0) {
        match_ = foundAt;
        state_ = State::Found;
    } else {
        nextChunk_ = std::min(next.load(), chunks_);
        if (nextChunk_ >= chunks_)
            state_ = State::NotFound;
    }
    return state_;
}

} // namespace quay
