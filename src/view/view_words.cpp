// SPDX-License-Identifier: MIT
#include "view/view_words.h"

#include "view/traffic_view.h"
#include "view/word_characters.h"

#include <algorithm>
#include <string>

namespace quay {

std::vector<WordSpan> wordSpans(const TrafficView &view, std::int64_t from, std::int64_t to) {
    std::vector<WordSpan> spans;
    if (to <= from)
        return spans;
    const std::string text = view.textRange(from, to - from);
    // One colour per character, so that the loop below can compare neighbours by index.
    std::vector<QRgb> colors;
    colors.reserve(text.size());
    for (const TrafficView::ColorRun &run : view.colorRuns(from, to - from))
        colors.insert(colors.end(), static_cast<std::size_t>(run.length), run.color);
    // Keeps every index valid even if the runs cover fewer characters than the text has.
    colors.resize(text.size());
    // Where a marker that begins at a character ends; 0 where none begins.
    std::vector<std::size_t> markerEnd(text.size(), 0);
    for (const TrafficView::Marker &marker : view.markers(from, to - from))
        markerEnd[static_cast<std::size_t>(marker.start - from)] =
            static_cast<std::size_t>(marker.start + marker.length - from);
    auto isWord = [&](std::size_t i) { return isWordCharacter(static_cast<unsigned char>(text[i])); };
    std::size_t start = 0;
    // Each pass makes one span and goes on where it ends, so spans neither overlap nor leave gaps.
    // A marker is taken whole as a word; any other run stops at a change of colour, a change
    // between word and other characters, or the start of a marker.
    while (start < text.size()) {
        std::size_t end = markerEnd[start];
        bool word = true;
        if (end == 0) {
            word = isWord(start);
            end = start + 1;
            while (end < text.size() && colors[end] == colors[start] && markerEnd[end] == 0
                   && isWord(end) == word)
                ++end;
        }
        spans.push_back({from + static_cast<std::int64_t>(start), from + static_cast<std::int64_t>(end), word});
        start = end;
    }
    return spans;
}

namespace {

// Where the line that holds position ends, its line end included.
std::int64_t lineEndAt(const TrafficView &view, std::int64_t position) {
    const std::int64_t line = view.lineAt(position);
    // The last line has no next line to measure by, so it ends with the text.
    return line + 1 < view.lineCount() ? view.lineStart(line + 1) : view.length();
}

} // namespace

std::int64_t nextWordStart(const TrafficView &view, std::int64_t position, std::int64_t reach) {
    const std::int64_t limit = std::min(view.length(), position + reach);
    // A line at a time: words end at line ends, and a line's first span begins where it does.
    for (std::int64_t from = position; from < limit;) {
        const std::int64_t to = std::min(lineEndAt(view, from), limit);
        for (const WordSpan &span : wordSpans(view, from, to)) {
            // When position is inside a word, the first span is the rest of that word and begins
            // at position itself, so it is passed over. In "foo bar" in one colour, position 1
            // gives the spans "oo", " " and "bar", and the result is 4.
            if (span.isWord && span.start > position)
                return span.start;
        }
        from = to;
    }
    return limit;
}

std::int64_t previousWordStart(const TrafficView &view, std::int64_t position, std::int64_t reach) {
    const std::int64_t limit = std::max<std::int64_t>(0, position - reach);
    for (std::int64_t to = position; to > limit;) {
        // Looking up the character before to matters at a line's start: there to already belongs
        // to the next line, and to - 1 finds the line to search.
        const std::int64_t from = std::max(view.lineStart(view.lineAt(to - 1)), limit);
        const std::vector<WordSpan> spans = wordSpans(view, from, to);
        // The range stops at position, so a word that holds it is cut short there but keeps its
        // start: from position 6 in "foo bar" the last span is "ba" and the result is 4. A word
        // reaching back past limit yields limit.
        for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
            if (span->isWord)
                return span->start;
        }
        to = from;
    }
    return limit;
}

} // namespace quay
