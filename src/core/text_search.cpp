// SPDX-License-Identifier: MIT
#include "core/text_search.h"

#include "core/byte_rules.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace quay {

namespace {

using FoldTable = std::array<unsigned char, 256>;

// What each byte is compared as: itself, or when case is ignored its lower case for the letters
// of ASCII and Latin-1 (the multiplication sign is no letter).
const FoldTable &foldTable(TextSearch::Case matchCase) {
    static const FoldTable same = [] {
        FoldTable t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
        return t;
    }();
    static const FoldTable lower = [] {
        FoldTable t{};
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
            t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(letter ? c + 32 : c);
        }
        return t;
    }();
    return matchCase == TextSearch::Case::Match ? same : lower;
}

// How often a character is guessed to come in what the view shows: the CHR markers' characters,
// space, line ends and the commonest lower-case letters most; then other letters; then the rest
// of ASCII; least the bytes beyond it and the control characters, which are shown as markers
// unless Hide Character Codes is on.
int commonness(unsigned char c) {
    constexpr std::string_view kCommonest = "0123456789CHR() \r\netaoinsrhl";
    if (kCommonest.find(static_cast<char>(c)) != std::string_view::npos)
        return 3;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return 2;
    return showsAsItself(c) ? 1 : 0;
}

// Finds a folded pattern in text whose bytes are compared as the table folds them, so that the
// text is searched as it is read, with no folded copy made. A pattern with a character guessed
// to be rare (or a short one) is found by memchr for that character, which looks at many bytes
// at once, each hit then checked; any other by Boyer-Moore-Horspool, which a long pattern lets
// look at few of the characters.
class Searcher {
public:
    Searcher(std::string_view pattern, const FoldTable &fold)
        : pattern_(reinterpret_cast<const unsigned char *>(pattern.data())),
          size_(pattern.size()), fold_(fold) {
        // The rarest character, by the guess, of the bytes that fold to it.
        int rarest = 4;
        for (std::size_t i = 0; i < size_; ++i) {
            int common = 0;
            for (int c = 0; c < 256; ++c)
                if (fold_[static_cast<std::size_t>(c)] == pattern_[i])
                    common = std::max(common, commonness(static_cast<unsigned char>(c)));
            if (common < rarest) {
                rarest = common;
                rare_ = i;
            }
        }
        std::size_t forms = 0;
        for (int c = 0; c < 256; ++c)
            if (fold_[static_cast<std::size_t>(c)] == pattern_[rare_] && forms++ < rareForms_.size())
                rareForms_[forms - 1] = static_cast<unsigned char>(c);
        // Case folds at most two bytes into one.
        rareFormCount_ = forms <= rareForms_.size() ? forms : 0;
        byRareCharacter_ = rareFormCount_ > 0 && (rarest < 3 || size_ <= 2);

        std::array<std::size_t, 256> folded;
        folded.fill(size_);
        for (std::size_t i = 0; i + 1 < size_; ++i)
            folded[pattern_[i]] = size_ - 1 - i;
        for (std::size_t c = 0; c < 256; ++c)
            shift_[c] = folded[fold_[c]];
    }

    // Where the first match in [first, last) starts, or last.
    const unsigned char *find(const unsigned char *first, const unsigned char *last) const {
        if (last - first < static_cast<std::ptrdiff_t>(size_))
            return last;
        return byRareCharacter_ ? findByRareCharacter(first, last) : findByShifts(first, last);
    }

private:
    bool matchesAt(const unsigned char *at) const {
        for (std::size_t i = 0; i < size_; ++i)
            if (fold_[at[i]] != pattern_[i])
                return false;
        return true;
    }

    const unsigned char *findByRareCharacter(const unsigned char *first,
                                             const unsigned char *last) const {
        // Where the rare character of a match can be.
        const unsigned char *const end = last - (size_ - 1 - rare_);
        for (const unsigned char *scan = first + rare_; scan < end;) {
            const unsigned char *hit = end;
            for (std::size_t k = 0; k < rareFormCount_; ++k) {
                const void *at = std::memchr(scan, rareForms_[k], static_cast<std::size_t>(hit - scan));
                if (at != nullptr)
                    hit = static_cast<const unsigned char *>(at);
            }
            if (hit == end)
                break;
            if (matchesAt(hit - rare_))
                return hit - rare_;
            scan = hit + 1;
        }
        return last;
    }

    const unsigned char *findByShifts(const unsigned char *first, const unsigned char *last) const {
        const unsigned char final = pattern_[size_ - 1];
        for (const unsigned char *at = first; last - at >= static_cast<std::ptrdiff_t>(size_);) {
            const unsigned char c = at[size_ - 1];
            if (fold_[c] == final && matchesAt(at))
                return at;
            at += shift_[c];
        }
        return last;
    }

    const unsigned char *pattern_;
    std::size_t size_;
    const FoldTable &fold_;
    std::size_t rare_ = 0;                    // the pattern's character guessed to be rarest
    std::array<unsigned char, 2> rareForms_{}; // the bytes that fold to it
    std::size_t rareFormCount_ = 0;
    bool byRareCharacter_ = false;
    std::array<std::size_t, 256> shift_; // how far a byte under the pattern's end moves it on
};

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
    const FoldTable &fold = foldTable(case_);
    for (char &c : pattern_)
        c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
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
        std::memcpy(text + size, piece.data(), count);
        size += count;
        return size < capacity;
    });
    const std::int64_t count = starts.end - starts.begin;
    const Searcher searcher(pattern_, foldTable(case_));
    const auto *const first = reinterpret_cast<const unsigned char *>(text);
    const auto *const last = first + size;
    std::int64_t found = -1;
    for (const unsigned char *from = first;;) {
        const unsigned char *at = searcher.find(from, last);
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
