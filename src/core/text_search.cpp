// SPDX-License-Identifier: MIT
#include "core/text_search.h"

#include "core/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bytes that fold to a folded byte: case folds at most two into one. Given twice when there
// is one, so that a search compares with both alike.
std::array<unsigned char, 2> formsOf(unsigned char folded, const FoldTable &fold) {
    std::array<unsigned char, 2> forms{folded, folded};
    std::size_t count = 0;
    for (int c = 0; c < 256 && count < forms.size(); ++c)
        if (fold[static_cast<std::size_t>(c)] == folded)
            forms[count++] = static_cast<unsigned char>(c);
    if (count == 1)
        forms[1] = forms[0];
    return forms;
}

} // namespace

// Finds a folded pattern in text whose bytes are compared as the table folds them, so that the text
// is searched as it is read, with no folded copy made. What to scan for is measured on a sample of
// the text (the start of a thread's first chunk in a step) rather than guessed, since what is
// common depends on what it shows: in random bytes the markers make "CHR(", ")" and digits common,
// in a log letters and spaces. A pattern with a character rare in the sample (or of one character)
// is found by memchr for it, which looks at many bytes at once, each hit then checked. Any other is
// found by the pair of its characters that come together least often in the sample, 16 places at
// once, so that a pattern that starts like every marker does not stop at each one.
class TextSearch::Searcher {
public:
    static constexpr std::size_t kSampleCharacters = 2048;

    Searcher(std::string_view pattern, const FoldTable &fold, std::string_view sample)
        : pattern_(reinterpret_cast<const unsigned char *>(pattern.data())),
          size_(pattern.size()), fold_(fold) {
        const auto *const text = reinterpret_cast<const unsigned char *>(sample.data());
        const std::size_t sampled = std::min(sample.size(), kSampleCharacters);
        std::array<std::size_t, 256> counts{};
        for (std::size_t k = 0; k < sampled; ++k)
            ++counts[fold_[text[k]]];
        // Among characters as rare, one with a single form takes one memchr, not two.
        std::array<std::size_t, 256> formCounts{};
        for (const unsigned char folded : fold_)
            ++formCounts[folded];
        const auto rarity = [&](std::size_t i) {
            return counts[pattern_[i]] * 2 + (formCounts[pattern_[i]] > 1 ? 1 : 0);
        };
        std::size_t rarest = rarity(0);
        for (std::size_t i = 1; i < size_; ++i)
            if (const std::size_t r = rarity(i); r < rarest) {
                rarest = r;
                first_ = i;
            }
        firstForms_ = formsOf(pattern_[first_], fold_);
        // Rare enough that memchr finds it far faster than the pair could be looked for.
        byRareCharacter_ = size_ == 1 || counts[pattern_[first_]] * 512 <= sampled;
        if (!byRareCharacter_)
            pickSecond(text, sampled);
    }

    // Where the first match in [first, last) starts, or last.
    const unsigned char *find(const unsigned char *first, const unsigned char *last) const {
        if (last - first < static_cast<std::ptrdiff_t>(size_))
            return last;
        return byRareCharacter_ ? findByRareCharacter(first, last) : findByPair(first, last);
    }

private:
    // The character that comes least often where the pattern's rarest one puts it in the sample.
    void pickSecond(const unsigned char *text, std::size_t sampled) {
        std::vector<std::size_t> together(size_, 0);
        std::size_t looked = 0;
        for (std::size_t k = first_; k < sampled && looked < 64; ++k) {
            if (fold_[text[k]] != pattern_[first_])
                continue;
            ++looked;
            const std::size_t start = k - first_;
            for (std::size_t j = 0; j < size_ && start + j < sampled; ++j)
                together[j] += fold_[text[start + j]] == pattern_[j] ? 1 : 0;
        }
        second_ = first_ == 0 ? 1 : 0;
        for (std::size_t j = 0; j < size_; ++j)
            if (j != first_ && together[j] < together[second_])
                second_ = j;
        secondForms_ = formsOf(pattern_[second_], fold_);
    }

    bool matchesAt(const unsigned char *at) const {
        for (std::size_t i = 0; i < size_; ++i)
            if (fold_[at[i]] != pattern_[i])
                return false;
        return true;
    }

    const unsigned char *findByRareCharacter(const unsigned char *first,
                                             const unsigned char *last) const {
        // Where the rare character of a match can be.
        const unsigned char *const end = last - (size_ - 1 - first_);
        const std::size_t forms = firstForms_[0] == firstForms_[1] ? 1 : 2;
        // The next of each form at or after scan, kept so that a form found seldom, or not at
        // all, is not looked for again up to the end at every hit of the other.
        std::array<const unsigned char *, 2> next{end, end};
        const auto findForm = [&](std::size_t k, const unsigned char *from) {
            const void *at =
                std::memchr(from, firstForms_[k], static_cast<std::size_t>(end - from));
            next[k] = at != nullptr ? static_cast<const unsigned char *>(at) : end;
        };
        const unsigned char *scan = first + first_;
        if (scan >= end)
            return last;
        for (std::size_t k = 0; k < forms; ++k)
            findForm(k, scan);
        for (;;) {
            const unsigned char *const hit = std::min(next[0], next[1]);
            if (hit == end)
                return last;
            if (matchesAt(hit - first_))
                return hit - first_;
            scan = hit + 1;
            for (std::size_t k = 0; k < forms; ++k)
                if (next[k] == hit)
                    findForm(k, scan);
        }
    }

    const unsigned char *findByPair(const unsigned char *first, const unsigned char *last) const {
        const unsigned char *const end = last - size_ + 1; // after the last start a match can have
        const unsigned char *at = first;
#if defined(__SSE2__)
        const auto splat = [](unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); };
        const __m128i a0 = splat(firstForms_[0]), a1 = splat(firstForms_[1]);
        const __m128i b0 = splat(secondForms_[0]), b1 = splat(secondForms_[1]);
        // The 16 starts from at read no further than the pattern's end at the last of them.
        for (; end - at >= 16; at += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + first_));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + second_));
            const __m128i hits =
                _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(x, a0), _mm_cmpeq_epi8(x, a1)),
                              _mm_or_si128(_mm_cmpeq_epi8(y, b0), _mm_cmpeq_epi8(y, b1)));
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
                 mask &= mask - 1) {
                const unsigned char *const start = at + std::countr_zero(mask);
                if (matchesAt(start))
                    return start;
            }
        }
#endif
        for (; at < end; ++at)
            if (fold_[at[first_]] == pattern_[first_] && fold_[at[second_]] == pattern_[second_]
                && matchesAt(at))
                return at;
        return last;
    }

    const unsigned char *pattern_;
    std::size_t size_;
    const FoldTable &fold_;
    std::size_t first_ = 0;  // the pattern's character least often in the sample
    std::size_t second_ = 0; // the one to look for with it, when it is not rare enough alone
    std::array<unsigned char, 2> firstForms_{};
    std::array<unsigned char, 2> secondForms_{};
    bool byRareCharacter_ = false;
};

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

std::int64_t TextSearch::searchChunk(const Reader &read, const Span &starts, char *text,
                                     std::optional<Searcher> &searcher) const {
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
    if (!searcher)
        searcher.emplace(pattern_, foldTable(case_), std::string_view(text, size));
    const auto *const first = reinterpret_cast<const unsigned char *>(text);
    const auto *const last = first + size;
    std::int64_t found = -1;
    for (const unsigned char *from = first;;) {
        const unsigned char *at = searcher->find(from, last);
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
        std::optional<Searcher> searcher; // set up on the thread's first chunk, for the others
        for (bool first = thread == 0;; first = false) {
            if (!first && Clock::now() >= deadline)
                return;
            const std::int64_t index = next.fetch_add(1);
            if (index >= chunks_ || index > firstFound.load())
                return;
            const std::int64_t at = searchChunk(read, chunk(index), text.get(), searcher);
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
