// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quay {

// A search through a long text read a range at a time, done in steps of a bounded amount of
// text so that a window can answer between them. It starts at a position, runs to one end and
// wraps around once, and finds the first match in that order.
class TextSearch {
public:
    // The characters [start, start + count), clipped to the text.
    using Reader = std::function<std::string(std::int64_t start, std::int64_t count)>;

    enum class Direction { Forward, Backward };
    enum class Case { Ignore, Match }; // Ignore folds ASCII and Latin-1 letters
    enum class State { Searching, Found, NotFound };

    // Forward looks at matches starting at from, then up to the end, then from the text's start;
    // Backward at matches starting before from, going back, then from the end back to from.
    TextSearch(std::string pattern, std::int64_t textLength, std::int64_t from, Direction direction,
               Case matchCase);

    // Looks through about budget more characters; Searching while there is more to look at.
    State step(const Reader &read, std::int64_t budget);
    State state() const { return state_; }
    std::int64_t match() const { return match_; } // where the match starts, once Found

private:
    struct Span {
        std::int64_t begin;
        std::int64_t end;
    }; // match starts still to look at, [begin, end)

    void fold(std::string &text) const;

    std::string pattern_;
    std::int64_t length_;
    Direction direction_;
    Case case_;
    Span spans_[2];
    int span_ = 0;
    State state_ = State::Searching;
    std::int64_t match_ = -1;
};

} // namespace quay
