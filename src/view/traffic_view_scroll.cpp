// SPDX-License-Identifier: MIT
// Where the traffic view's rows and characters stand on screen: the scroll bars, the view that
// follows the end (downwards and sideways) or shows the caret, and the cells of positions.
#include "view/traffic_view_impl.h"

#include <QScrollBar>

namespace quay {

// Counts whole rows, so a part of a row at the bottom is left out: 105 pixels at 20 a row make 5.
// The minimum of 1 keeps page steps and row arithmetic meaningful in a tiny viewport.
int TrafficView::Impl::visibleLines() const { return std::max(1, view->viewport()->height() / lineHeight); }

int TrafficView::Impl::visibleColumns() const {
    return std::max(1, static_cast<int>((view->viewport()->width() - kTextMargin) / advance));
}

// The scroll bar counts in units of columnStep, and plain division can miss its last place. With
// maxLeftColumn 2147483649 and a step of 2 the maximum is 1073741825, but the division gives
// 1073741824; hence the separate case for the right end.
void TrafficView::Impl::showLeftColumn() {
    QScrollBar *horizontal = view->horizontalScrollBar();
    horizontal->setValue(leftColumn >= maxLeftColumn
                             ? horizontal->maximum()
                             : static_cast<int>(leftColumn / columnStep));
}

// Changes leftColumn alone; the scroll bar follows when the caller runs showLeftColumn(). With 80
// columns and leftColumn 0, column 100 moves it to 21, which makes 100 the last column in view.
// Going back from leftColumn 200, column 150 gives 110, about mid-page, and column 79 gives 0.
void TrafficView::Impl::revealColumnOf(std::int64_t position) {
    const std::int64_t line = shown().lineAt(position);
    // A position inside the line end counts as the column just after the line's last character.
    const std::int64_t column = std::min(position, contentEnd(line)) - shown().lineStart(line);
    const int columns = visibleColumns();
    // Leftwards, show the line from its start when the position fits on the first page.
    if (column < leftColumn)
        leftColumn = column < columns ? 0 : column - columns / 2;
    else if (column >= leftColumn + columns)
        leftColumn = std::min(maxLeftColumn, column - columns + 1);
}

bool TrafficView::Impl::lastLineEndInView() const {
    const std::int64_t column = size() - shown().lineStart(shown().lineCount() - 1);
    return column >= leftColumn && column < leftColumn + visibleColumns();
}

// Brings scroll bars and scroll position up to date if something has marked them stale. Callers
// that need current geometry run it first. The result tells whether the place shown has moved, not
// whether there was work to do.
bool TrafficView::Impl::applyMetrics() {
    if (!metricsDirty && !revealCaret)
        return false;
    // A count rather than a flag, so it stays raised until the outermost of nested sections ends.
    ++settingScroll;
    const std::int64_t oldTop = topRow();
    const std::int64_t oldLeft = leftColumn;
    if (wrapping)
        applyWrappedMetrics();
    else
        applyLineMetrics();
    --settingScroll;
    metricsDirty = false;
    revealCaret = false;
    return topRow() != oldTop || leftColumn != oldLeft;
}

void TrafficView::Impl::applyLineMetrics() {
    QScrollBar *vertical = view->verticalScrollBar();
    QScrollBar *horizontal = view->horizontalScrollBar();
    const int rows = visibleLines();
    const int columns = visibleColumns();
    // Setting the range can pull the value into it, so this comes before the value is read below.
    vertical->setRange(0, clampToInt(shown().lineCount() - rows));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    // The extra column leaves room for the caret after the longest line: 100 characters in 80
    // columns give 21, so columns 21 to 100 can be seen.
    maxLeftColumn = std::max<std::int64_t>(0, shown().longestLine() + 1 - columns);
    // Scroll bars hold int values. The step stays 1 while maxLeftColumn is below INT_MAX and grows
    // beyond that so the range still fits; the maximum is rounded up to keep the last columns
    // reachable.
    columnStep = maxLeftColumn / INT_MAX + 1;
    horizontal->setRange(0, static_cast<int>((maxLeftColumn + columnStep - 1) / columnStep));
    horizontal->setPageStep(std::max(1, static_cast<int>(columns / columnStep)));
    horizontal->setSingleStep(1);
    leftColumn = std::min(leftColumn, maxLeftColumn);
    if (revealCaret) {
        const std::int64_t line = shown().lineAt(caret);
        if (line < vertical->value())
            vertical->setValue(clampToInt(line));
        else if (line >= std::int64_t{vertical->value()} + rows)
            vertical->setValue(clampToInt(line - rows + 1));
        revealColumnOf(caret);
        followEnd = vertical->value() >= vertical->maximum();
        followSideways = true;
    } else if (followEnd && !dragging) {
        vertical->setValue(vertical->maximum());
        // A reader at the end sees what extends the last line too, unless they looked aside.
        if (followSideways && selLength == 0 && caret == size())
            revealColumnOf(caret);
    }
    // Comes last, once the horizontal range and leftColumn are both settled.
    showLeftColumn();
}

QRect TrafficView::Impl::cellOf(std::int64_t position) const {
    const std::int64_t row = rowStartOf(position);
    // Far off screen, a cell keeps a distance that fits in pixel coordinates.
    constexpr std::int64_t kFar = 1 << 16;
    const std::int64_t column = std::clamp<std::int64_t>(
        std::min(position, rowContentEnd(row)) - row - leftColumn, -kFar, kFar);
    // With wrapping, the distance is found by walking rows, so the walk stops just past one page:
    // with 30 visible rows, a farther row counts as 31 or -31, still off screen. Without wrapping
    // it is a subtraction of line numbers and can look much farther.
    const std::int64_t rowInView = std::clamp<std::int64_t>(
        rowDistance(topRow(), row, wrapping ? visibleLines() : kFar), -kFar, kFar);
    const qreal left = kTextMargin + static_cast<qreal>(column) * advance;
    return QRectF(left, static_cast<qreal>(rowInView) * lineHeight, advance, lineHeight).toAlignedRect();
}

std::int64_t TrafficView::Impl::positionAt(QPoint point) const {
    // Integer division rounds towards zero, so a point just above the viewport would otherwise
    // land in the top row. Any height above it means one row up, and rowsFrom() stops at the
    // text's first and last rows.
    const int rowInView = point.y() >= 0 ? point.y() / lineHeight : -1;
    const std::int64_t row = rowsFrom(topRow(), rowInView);
    // Rounds to the nearest gap between characters: with an advance of 8, a point 13 pixels past
    // the margin gives column 2. Points in the margin count as the leftmost column shown.
    const std::int64_t column = leftColumn
        + std::max<std::int64_t>(0, qRound((point.x() - kTextMargin) / advance));
    return std::min(row + column, rowContentEnd(row));
}

std::int64_t TrafficView::firstVisibleLine() const {
    d->applyMetrics(); // the scroll position follows the text at the next paint
    return d->wrapping ? d->shown().lineAt(d->wrapTop) : verticalScrollBar()->value();
}

std::int64_t TrafficView::visibleLineCount() const { return d->visibleLines(); }

QRect TrafficView::cellRect(std::int64_t position) const {
    d->applyMetrics();
    return d->cellOf(position);
}

std::int64_t TrafficView::positionAt(QPoint point) const {
    d->applyMetrics();
    return d->positionAt(point);
}

// Stricter than followEnd: the caret must also stand at the end of the text with nothing selected,
// and no drag may be under way.
bool TrafficView::isFollowing() const {
    return d->followEnd && !d->dragging && d->selLength == 0 && d->selStart == d->size();
}

void TrafficView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The new sizes are taken up at the next applyMetrics(), so several resizes in a row cost one
    // recalculation.
    d->metricsDirty = true;
}

void TrafficView::scrollContentsBy(int, int) {
    if (!d->suppressScrollRepaint)
        d->scheduleRepaint();
}

} // namespace quay
