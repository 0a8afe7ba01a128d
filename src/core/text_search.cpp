// SPDX-License-Identifier: MIT
#include "core/text_search.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace quay {

namespace {

// Lower case for the letters of ASCII and Latin-1 (the multiplication sign is no letter).
const std::array<char, 256> &lowerTable() {
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int c = 0; c < 256; ++c) {
            int lower = c;
            if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
                lower = c + 32;
            t[static_cast<std::size_t>(c)] = static_cast<char>(lower);
        }
        return t;
    }();
    return table;
}

} // namespace

TextSearch::TextSearch(std::string pattern, std::int64_t textLength, std::int64_t from,
                       Direction direction, Case matchCase)
    : pattern_(std::move(pattern)), length_(textLength), direction_(direction), case_(matchCase) {
    from = std::clamp<std::int64_t>(from, 0, length_);
    if (direction_ == Direction::Forward) {
        spans_[0] = {from, length_};
        spans_[1] = {0, from};
    } else {
        spans_[0] = {0, from};
        spans_[1] = {from, length_};
    }
    fold(pattern_);
    if (pattern_.empty() || static_cast<std::int64_t>(pattern_.size()) > length_)
        state_ = State::NotFound;
}

void TextSearch::fold(std::string &text) const {
    if (case_ == Case::Match)
        return;
    const auto &lower = lowerTable();
    for (char &c : text)
        c = lower[static_cast<unsigned char>(c)];
}

TextSearch::State TextSearch::step(const Reader &read, std::int64_t budget) {
    const auto overlap = static_cast<std::int64_t>(pattern_.size()) - 1;
    budget = std::max<std::int64_t>(budget, 1);
    while (state_ == State::Searching) {
        if (span_ == 2) {
            state_ = State::NotFound;
            break;
        }
        Span &span = spans_[span_];
        // The match may not run past the text's end.
        span.end = std::min(span.end, length_ - overlap);
        if (span.begin >= span.end) {
            ++span_;
            continue;
        }
        if (budget <= 0)
            break;
        const std::int64_t starts = std::min(budget, span.end - span.begin);
        const std::int64_t first =
            direction_ == Direction::Forward ? span.begin : span.end - starts;
        std::string text = read(first, starts + overlap);
        fold(text);
        const std::string_view view(text);
        const std::size_t at = direction_ == Direction::Forward
                                   ? view.find(pattern_)
                                   : view.rfind(pattern_, static_cast<std::size_t>(starts - 1));
        if (at != std::string_view::npos && static_cast<std::int64_t>(at) < starts) {
            match_ = first + static_cast<std::int64_t>(at);
            state_ = State::Found;
            break;
        }
        if (direction_ == Direction::Forward)
            span.begin += starts;
        else
            span.end -= starts;
        budget -= starts;
    }
    return state_;
}

} // namespace quay
