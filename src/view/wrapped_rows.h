// SPDX-License-Identifier: MIT
#pragma once

#include "core/view_text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quay {

// Where the characters of line end, before its line end (CR LF, CR or LF).
std::int64_t lineContentEnd(const ViewText &text, std::int64_t line);

// A text's lines cut into rows of at most a width of columns, for a view that wraps long lines.
// A row never ends inside a marker: a marker that would cross the width starts the next row
// whole (one longer than a row is cut, as nothing else can show it). A row is named by the
// position of its first character; a line's end characters belong to its last row.
//
// Rows are found where they are asked for, never for the whole text: a line is cut into
// segments of kSegmentRows rows' worth of columns, each of which starts a row, and a segment's
// rows are made when one of them is asked for (and kept until the text or the width changes).
// So any row is found by making one or two segments, however long its line, and a change of the
// width costs nothing until a segment is asked for again. A segment's start is a multiple of the
// width from its line's start, moved back to the start of a marker it would cut: in plain text
// its rows are the rows a wrap from the line's start would give.
//
// The text may grow at its end between calls (rows already made stay valid: a segment is made
// anew when its end has moved); forget() after anything else.
class WrappedRows {
public:
    // Calls visit(start, count) for each marker in [from, to), clipped to it.
    using MarkerReader = std::function<void(std::int64_t from, std::int64_t to,
                                            const std::function<void(std::int64_t, std::int64_t)> &visit)>;

    static constexpr std::int64_t kSegmentRows = 1024;

    void setText(const ViewText *text, MarkerReader markers);
    void setWidth(std::int64_t columns); // at least one
    std::int64_t width() const { return width_; }
    void forget();

    // The first character of the row that holds position (clipped to the text).
    std::int64_t rowStartOf(std::int64_t position) const;
    // The row after or before the row starting at row; none after the last or before the first.
    std::optional<std::int64_t> rowAfter(std::int64_t row) const;
    std::optional<std::int64_t> rowBefore(std::int64_t row) const;
    // Where the row's characters end: the next row's start, or its line's end before the line
    // end characters.
    std::int64_t rowContentEnd(std::int64_t row) const;

    // Rows before line, estimated from the lengths of the lines before it (a line takes one row
    // and one more for each width of its characters): monotonic, costs a logarithm of the text.
    std::int64_t estimatedRowsBefore(std::int64_t line) const;
    // The line whose estimated rows hold row.
    std::int64_t lineAtEstimatedRow(std::int64_t row) const;

    // The line's characters end here, before its line end.
    std::int64_t contentEnd(std::int64_t line) const;

private:
    struct Segment {
        std::int64_t end = 0;
        std::vector<std::int64_t> rows; // row starts, the first is the segment's start
    };

    std::int64_t segmentColumns() const { return width_ * kSegmentRows; }
    // The start of the marker that holds position inside it (after its first character), or
    // position itself; never before floor.
    std::int64_t markerStartAround(std::int64_t position, std::int64_t floor) const;
    // Segment index's start in the line that starts at lineStart and whose characters end at end.
    std::int64_t segmentStart(std::int64_t lineStart, std::int64_t end, std::int64_t index) const;
    // The segment that holds position of a line, made if need be.
    const Segment &segmentAt(std::int64_t lineStart, std::int64_t end, std::int64_t position,
                             std::int64_t &start) const;
    Segment makeSegment(std::int64_t start, std::int64_t end) const;

    const ViewText *text_ = nullptr;
    MarkerReader markers_;
    std::int64_t width_ = 80;
    // Segments made, by their start; dropped in bulk when too many are kept.
    mutable std::map<std::int64_t, Segment> segments_;
    static constexpr std::size_t kKeptSegments = 64;
};

} // namespace quay
