// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace quay {

class TrafficView;

// The words of what the traffic view shows, one rule for the keys that move by words and for
// assistive technology: a marker the view shows, such as CHR(13), is one word of its own
// (TrafficView::markers); otherwise a word is a run of word characters (view/word_characters.h)
// in one colour. Between words lie runs of other characters, also in one colour. No word runs
// across a line end.
// How far from a place its words are looked for: a line may be gigabytes long.
inline constexpr int kWordReach = 4096;

struct WordSpan {
    std::int64_t start;
    std::int64_t end;
    bool isWord; // a word, not a run of other characters
};

// The spans of [from, to), a range within one line, in order; the first begins at from even
// where a span of the text goes on before it. Costs what reading the range costs.
std::vector<WordSpan> wordSpans(const TrafficView &view, std::int64_t from, std::int64_t to);

// Where Ctrl+Right and Ctrl+Left take the caret from position: the start of the next word, or
// of the word that holds position or lies before it. Words are looked for within reach
// characters; with none there the caret goes that far (or to the text's end or start).
std::int64_t nextWordStart(const TrafficView &view, std::int64_t position, std::int64_t reach);
std::int64_t previousWordStart(const TrafficView &view, std::int64_t position, std::int64_t reach);

} // namespace quay
