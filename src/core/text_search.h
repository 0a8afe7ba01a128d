// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quay {

class WorkerPool;

// A search through a long text read a range at a time, done in steps that each end at a deadline
// so that a window can answer between them. It starts at a position, runs to one end and wraps
// around once, and finds the first match in that order.
//
// The text is looked at in chunks of match starts, each read with the pattern's length less one
// character after it so that a match across two chunks is seen, and searched by memchr for a
// character of the pattern that is rare in it, or else for the pair of the pattern's characters
// that come together least in it; the threads of a pool search chunks side by side. Chunks are
// taken in the search's order, and a step waits for all it took, so the match found is the first in
// that order whichever thread finds it.
class TextSearch {
public:
    // Hands the characters [from, to) of the text (clipped to it) to visit in pieces, in order,
    // stopping when visit returns false. Called from several threads at once: the text must not
    // change during a step.
    using Visit = std::function<bool(std::string_view)>;
    using Reader = std::function<void(std::int64_t from, std::int64_t to, const Visit &visit)>;
    using Clock = std::chrono::steady_clock;

    enum class Direction { Forward, Backward };
    enum class Case { Ignore, Match }; // Ignore folds ASCII and Latin-1 letters
    enum class State { Searching, Found, NotFound };

    // Match starts in a chunk: a fraction of a millisecond for one thread, and few enough that
    // what it reads stays in the core's own cache.
    static constexpr std::int64_t kChunkCharacters = std::int64_t{256} << 10;

    // Forward looks at matches starting at from, then up to the end, then from the text's start;
    // Backward at matches starting before from, going back, then from the end back to from.
    TextSearch(std::string pattern, std::int64_t textLength, std::int64_t from, Direction direction,
               Case matchCase, std::int64_t chunkCharacters = kChunkCharacters);

    // Searches chunks until the deadline (one chunk at least), on the pool's threads when given;
    // Searching while there is more to look at. A reader's exception ends the step unsearched.
    State step(const Reader &read, Clock::time_point deadline, WorkerPool *pool = nullptr);
    State state() const { return state_; }
    std::int64_t match() const { return match_; } // where the match starts, once Found

private:
    struct Span {
        std::int64_t begin;
        std::int64_t end;
    }; // match starts to look at, [begin, end)

    std::int64_t chunkCount(const Span &span) const;
    Span chunk(std::int64_t index) const; // the match starts of the index-th chunk in search order
    class Searcher; // what finds the pattern in characters read, fitted to a sample of them

    // Where the match in the chunk that comes first in search order starts; -1 when there is none.
    // text holds the chunk's characters and the overlap after them; searcher is set up from them
    // when it is not yet, so that a thread fits it once to the text rather than at every chunk.
    std::int64_t searchChunk(const Reader &read, const Span &starts, char *text,
                             std::optional<Searcher> &searcher) const;

    std::string pattern_;
    std::int64_t length_;
    Direction direction_;
    Case case_;
    std::int64_t chunkCharacters_;
    Span spans_[2];
    std::int64_t chunks_ = 0;    // chunks in both spans
    std::int64_t nextChunk_ = 0; // the chunks before it have no match
    State state_ = State::Searching;
    std::int64_t match_ = -1;
};

} // namespace quay
