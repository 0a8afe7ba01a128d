// SPDX-License-Identifier: MIT
#include "view/wrapped_rows.h"

#include <algorithm>
#include <string>

namespace quay {

std::int64_t lineContentEnd(const ViewText &text, std::int64_t line) {
    if (line + 1 >= text.lineCount())
        return text.length();
    std::int64_t end = text.lineStart(line + 1);
    const std::int64_t start = text.lineStart(line);
    std::string tail;
    text.read(std::max(start, end - 2), end, tail);
    if (!tail.empty() && tail.back() == '\n') {
        --end;
        tail.pop_back();
    }
    if (end > start && !tail.empty() && tail.back() == '\r')
        --end;
    return end;
}

void WrappedRows::setText(const ViewText *text, MarkerReader markers) {
    text_ = text;
    markers_ = std::move(markers);
    forget();
}

void WrappedRows::setWidth(std::int64_t columns) {
    columns = std::max<std::int64_t>(1, columns);
    if (columns == width_)
        return;
    width_ = columns;
    forget();
}

void WrappedRows::forget() { segments_.clear(); }

std::int64_t WrappedRows::contentEnd(std::int64_t line) const { return lineContentEnd(*text_, line); }

std::int64_t WrappedRows::markerStartAround(std::int64_t position, std::int64_t floor) const {
    // The markers are read from a little before position; one reported from the very start of
    // that stretch may begin earlier, and the stretch grows until it is seen whole.
    for (std::int64_t reach = 16;; reach *= 4) {
        const std::int64_t from = std::max(floor, position - reach);
        std::int64_t start = position;
        markers_(from, position + 1, [&](std::int64_t markerStart, std::int64_t length) {
            if (markerStart < position && markerStart + length > position)
                start = markerStart;
        });
        if (start != from || from == floor)
            return start;
    }
}

std::int64_t WrappedRows::segmentStart(std::int64_t lineStart, std::int64_t end, std::int64_t index) const {
    if (index <= 0)
        return lineStart;
    const std::int64_t nominal = std::min(end, lineStart + index * segmentColumns());
    // A marker longer than half a segment is cut rather than move the segment's start that far.
    return markerStartAround(nominal, std::max(lineStart, nominal - segmentColumns() / 2));
}

const WrappedRows::Segment &WrappedRows::segmentAt(std::int64_t lineStart, std::int64_t end,
                                                   std::int64_t position, std::int64_t &start) const {
    std::int64_t index = (position - lineStart) / segmentColumns();
    if (index > 0 && lineStart + index * segmentColumns() >= end)
        --index; // a segment that would start at the line's end holds nothing
    start = segmentStart(lineStart, end, index);
    if (position < start)
        start = segmentStart(lineStart, end, --index);
    const std::int64_t nextNominal = lineStart + (index + 1) * segmentColumns();
    const std::int64_t segmentEnd = nextNominal >= end ? end : segmentStart(lineStart, end, index + 1);
    const auto found = segments_.find(start);
    if (found != segments_.end() && found->second.end == segmentEnd)
        return found->second;
    if (segments_.size() >= kKeptSegments)
        segments_.clear();
    return segments_[start] = makeSegment(start, segmentEnd);
}

// Rows as wide as the width allows, each moved back to the start of a marker it would cut.
WrappedRows::Segment WrappedRows::makeSegment(std::int64_t start, std::int64_t end) const {
    Segment segment{.end = end, .rows = {start}};
    if (end - start <= width_)
        return segment;
    struct Span {
        std::int64_t start, end;
    };
    std::vector<Span> markers;
    markers_(start, end, [&](std::int64_t markerStart, std::int64_t length) {
        markers.push_back({markerStart, markerStart + length});
    });
    auto next = markers.begin();
    for (std::int64_t row = start; end - row > width_;) {
        std::int64_t cut = row + width_;
        while (next != markers.end() && next->end <= cut)
            ++next;
        if (next != markers.end() && next->start < cut && next->start > row)
            cut = next->start;
        segment.rows.push_back(cut);
        row = cut;
    }
    return segment;
}

std::int64_t WrappedRows::rowStartOf(std::int64_t position) const {
    position = std::clamp<std::int64_t>(position, 0, text_->length());
    const std::int64_t line = text_->lineAt(position);
    const std::int64_t lineStart = text_->lineStart(line);
    const std::int64_t end = contentEnd(line);
    position = std::min(position, end);
    std::int64_t start = 0;
    const Segment &segment = segmentAt(lineStart, end, position, start);
    return *(std::upper_bound(segment.rows.begin(), segment.rows.end(), position) - 1);
}

std::optional<std::int64_t> WrappedRows::rowAfter(std::int64_t row) const {
    const std::int64_t line = text_->lineAt(row);
    const std::int64_t end = contentEnd(line);
    std::int64_t start = 0;
    const Segment &segment = segmentAt(text_->lineStart(line), end, std::min(row, end), start);
    const auto later = std::upper_bound(segment.rows.begin(), segment.rows.end(), row);
    if (later != segment.rows.end())
        return *later;
    if (segment.end < end)
        return segment.end;
    if (line + 1 < text_->lineCount())
        return text_->lineStart(line + 1);
    return std::nullopt;
}

std::optional<std::int64_t> WrappedRows::rowBefore(std::int64_t row) const {
    const std::int64_t line = text_->lineAt(row);
    const std::int64_t lineStart = text_->lineStart(line);
    if (row <= lineStart) {
        if (line == 0)
            return std::nullopt;
        return rowStartOf(contentEnd(line - 1));
    }
    const std::int64_t end = contentEnd(line);
    std::int64_t start = 0;
    const Segment &segment = segmentAt(lineStart, end, std::min(row, end), start);
    const auto at = std::lower_bound(segment.rows.begin(), segment.rows.end(), row);
    if (at != segment.rows.begin())
        return *(at - 1);
    return rowStartOf(row - 1); // the last row of the segment before
}

std::int64_t WrappedRows::rowContentEnd(std::int64_t row) const {
    const std::int64_t line = text_->lineAt(row);
    const std::int64_t end = contentEnd(line);
    std::int64_t start = 0;
    const Segment &segment = segmentAt(text_->lineStart(line), end, std::min(row, end), start);
    const auto later = std::upper_bound(segment.rows.begin(), segment.rows.end(), row);
    if (later != segment.rows.end())
        return *later;
    return segment.end;
}

std::int64_t WrappedRows::estimatedRowsBefore(std::int64_t line) const {
    line = std::clamp<std::int64_t>(line, 0, text_->lineCount());
    const std::int64_t characters = line < text_->lineCount() ? text_->lineStart(line) : text_->length();
    return line + characters / width_;
}

std::int64_t WrappedRows::lineAtEstimatedRow(std::int64_t row) const {
    std::int64_t low = 0, high = text_->lineCount() - 1; // the answer lies in [low, high]
    while (low < high) {
        const std::int64_t middle = low + (high - low + 1) / 2;
        if (estimatedRowsBefore(middle) <= row)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace quay
