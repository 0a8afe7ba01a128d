// SPDX-License-Identifier: MIT
// The rows the traffic view stacks from top to bottom: its lines, or with wrapping on the rows
// its lines are cut into at the viewport's width (view/wrapped_rows.h).
//
// While wrapping, the vertical position is the top row itself (a text position), and the scroll
// bar only estimates it: counting the rows of everything received would cost time in
// proportion to it at each switch and each resize, so only the rows near the viewport are ever
// made. The scroll bar's range and value are estimated from the lines' lengths; its small steps
// (arrows, the wheel, a page) move by real rows from the top row, and a drag of its slider goes
// to the estimated place. The text, the caret and the selection are the same with wrapping as
// without: only where the characters are painted changes.
#include "view/traffic_view_impl.h"

#include <QScrollBar>

#include <cstdlib>

namespace quay {

void TrafficView::Impl::setUpWrapping() {
    wrapped.setText(&shown(), [this](std::int64_t from, std::int64_t to,
                                     const std::function<void(std::int64_t, std::int64_t)> &visit) {
        if (!showsHexDump())
            model.forEachMarker(from, to, visit);
    });
}

// One column is kept free, so that the caret after a row that fills the width stays in view.
int TrafficView::Impl::wrapColumns() const { return std::max(1, visibleColumns() - 1); }

std::int64_t TrafficView::Impl::rowStartOf(std::int64_t position) const {
    if (wrapping)
        return wrapped.rowStartOf(position);
    return shown().lineStart(shown().lineAt(position));
}

std::optional<std::int64_t> TrafficView::Impl::rowAfter(std::int64_t row) const {
    if (wrapping)
        return wrapped.rowAfter(row);
    const std::int64_t line = shown().lineAt(row);
    if (line + 1 >= shown().lineCount())
        return std::nullopt;
    return shown().lineStart(line + 1);
}

std::optional<std::int64_t> TrafficView::Impl::rowBefore(std::int64_t row) const {
    if (wrapping)
        return wrapped.rowBefore(row);
    const std::int64_t line = shown().lineAt(row);
    if (line == 0)
        return std::nullopt;
    return shown().lineStart(line - 1);
}

std::int64_t TrafficView::Impl::rowContentEnd(std::int64_t row) const {
    if (wrapping)
        return wrapped.rowContentEnd(row);
    return contentEnd(shown().lineAt(row));
}

std::int64_t TrafficView::Impl::topRow() const {
    return wrapping ? wrapTop : shown().lineStart(view->verticalScrollBar()->value());
}

std::int64_t TrafficView::Impl::rowsFrom(std::int64_t row, std::int64_t count) const {
    if (!wrapping) {
        const std::int64_t line = std::clamp<std::int64_t>(shown().lineAt(row) + count, 0,
                                                           shown().lineCount() - 1);
        return shown().lineStart(line);
    }
    for (; count > 0; --count) {
        const std::optional<std::int64_t> next = wrapped.rowAfter(row);
        if (!next)
            break;
        row = *next;
    }
    for (; count < 0; ++count) {
        const std::optional<std::int64_t> previous = wrapped.rowBefore(row);
        if (!previous)
            break;
        row = *previous;
    }
    return row;
}

std::int64_t TrafficView::Impl::rowDistance(std::int64_t from, std::int64_t to, std::int64_t limit) const {
    if (!wrapping)
        return std::clamp<std::int64_t>(shown().lineAt(to) - shown().lineAt(from), -limit - 1, limit + 1);
    const bool down = to >= from;
    std::int64_t count = 0;
    for (std::int64_t row = from; row != to; ++count) {
        if (count > limit)
            break;
        const std::optional<std::int64_t> next = down ? wrapped.rowAfter(row) : wrapped.rowBefore(row);
        if (!next || (down ? *next > to : *next < to)) {
            count = limit + 1;
            break;
        }
        row = *next;
    }
    return down ? count : -count;
}

std::int64_t TrafficView::Impl::positionInRow(std::int64_t row, std::int64_t column) const {
    std::int64_t end = rowContentEnd(row);
    // The end of a row its line goes on after is the next row's start: that place is the
    // next row's.
    if (wrapping && end < contentEnd(shown().lineAt(row)))
        --end;
    return std::min(row + column, end);
}

std::int64_t TrafficView::Impl::wrappedEndTop() const {
    return rowsFrom(wrapped.rowStartOf(size()), 1 - visibleLines());
}

void TrafficView::Impl::applyWrappedMetrics() {
    wrapped.setWidth(wrapColumns());
    leftColumn = maxLeftColumn = 0;
    columnStep = 1;
    view->horizontalScrollBar()->setRange(0, 0);
    const int rows = visibleLines();
    const std::int64_t endTop = wrappedEndTop();
    wrapTop = std::min(wrapped.rowStartOf(wrapTop), endTop); // the width may have changed
    if (revealCaret) {
        const std::int64_t caretRow = wrapped.rowStartOf(caret);
        if (caretRow < wrapTop) {
            // Shown from above, a selection that begins a row or a few before the caret's (a
            // match of Find that ends at a row's end) comes into view with it.
            const std::int64_t selectionRow = wrapped.rowStartOf(std::min(anchor, caret));
            wrapTop = rowDistance(selectionRow, caretRow, rows - 1) < rows ? selectionRow : caretRow;
        } else if (rowDistance(wrapTop, caretRow, rows) >= rows)
            wrapTop = std::min(rowsFrom(caretRow, 1 - rows), endTop);
        followEnd = wrapTop >= endTop;
    } else if (followEnd && !dragging) {
        wrapTop = endTop;
    }
    showWrappedPosition();
}

// The scroll bar's estimate of the top row: at its maximum only at the end and at its minimum
// only at the start, so that a step towards either is never refused before the text ends.
void TrafficView::Impl::showWrappedPosition() {
    QScrollBar *vertical = view->verticalScrollBar();
    const int rows = visibleLines();
    const std::int64_t endTop = wrappedEndTop();
    int maximum = 0;
    if (endTop > 0)
        maximum = std::max(2, clampToInt(wrapped.estimatedRowsBefore(shown().lineCount()) - rows));
    int value = maximum;
    if (wrapTop < endTop) {
        const std::int64_t line = shown().lineAt(wrapTop);
        const std::int64_t estimate = wrapped.estimatedRowsBefore(line)
            + (wrapTop - shown().lineStart(line)) / wrapped.width();
        value = wrapTop == 0 ? 0 : static_cast<int>(std::clamp<std::int64_t>(estimate, 1, maximum - 1));
    }
    vertical->setRange(0, maximum);
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    vertical->setValue(value);
    wrapScrollValue = value;
}

void TrafficView::Impl::wrappedScrollMoved(int value) {
    QScrollBar *vertical = view->verticalScrollBar();
    const std::int64_t endTop = wrappedEndTop();
    const int step = value - wrapScrollValue;
    const bool dragged = vertical->isSliderDown();
    if (!dragged && std::abs(step) <= 4 * visibleLines()) {
        wrapTop = std::min(rowsFrom(wrapTop, step), endTop);
    } else if (value >= vertical->maximum()) {
        wrapTop = endTop;
    } else {
        const std::int64_t line = wrapped.lineAtEstimatedRow(value);
        const std::int64_t within = (value - wrapped.estimatedRowsBefore(line)) * wrapped.width();
        wrapTop = std::min(wrapped.rowStartOf(std::min(shown().lineStart(line) + within, contentEnd(line))),
                           endTop);
    }
    followEnd = wrapTop >= endTop;
    if (dragged) {
        wrapScrollValue = value; // the slider stays under the pointer
        return;
    }
    ++settingScroll;
    showWrappedPosition();
    --settingScroll;
}

void TrafficView::Impl::scrollRowIntoView(std::int64_t position) {
    applyMetrics();
    const int rows = visibleLines();
    const std::int64_t row = rowStartOf(position);
    const std::int64_t distance = rowDistance(topRow(), row, rows);
    if (distance >= 0 && distance < rows)
        return;
    const std::int64_t top = rowsFrom(row, -(rows / 2));
    if (!wrapping) {
        view->verticalScrollBar()->setValue(clampToInt(shown().lineAt(top))); // as a reader scrolls
        return;
    }
    const std::int64_t endTop = wrappedEndTop();
    wrapTop = std::min(top, endTop);
    followEnd = wrapTop >= endTop;
    ++settingScroll;
    showWrappedPosition();
    --settingScroll;
    scheduleRepaint();
}

void TrafficView::setWrapping(bool wrapping) {
    if (wrapping == d->wrapping)
        return;
    d->applyMetrics(); // the place as the reader sees it now
    const std::int64_t topLine = d->shown().lineAt(d->topRow());
    d->wrapping = wrapping;
    ++d->settingScroll;
    if (wrapping) {
        d->wrapped.setWidth(d->wrapColumns());
        d->wrapTop = d->shown().lineStart(topLine);
    } else {
        d->leftColumn = 0;
        d->followSideways = true;
        verticalScrollBar()->setRange(0, clampToInt(d->shown().lineCount() - d->visibleLines()));
        verticalScrollBar()->setValue(clampToInt(topLine));
    }
    --d->settingScroll;
    d->metricsDirty = true;
    d->applyMetrics(); // the scroll bars count rows the new way before the reader moves them
    d->scheduleRepaint();
}

bool TrafficView::isWrapping() const { return d->wrapping; }

void TrafficView::scrollToShow(std::int64_t position) {
    position = std::clamp<std::int64_t>(position, 0, d->size());
    d->scrollRowIntoView(position);
    if (d->wrapping)
        return;
    const std::int64_t column = position - d->shown().lineStart(d->shown().lineAt(position));
    if (column >= d->leftColumn && column < d->leftColumn + d->visibleColumns())
        return;
    ++d->settingScroll;
    d->revealColumnOf(position);
    d->showLeftColumn();
    --d->settingScroll;
    d->followSideways = d->lastLineEndInView();
    d->scheduleRepaint();
}

} // namespace quay
