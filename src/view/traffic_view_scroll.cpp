// SPDX-License-Identifier: MIT
// Where the traffic view's lines and characters stand on screen: the scroll bars, the view that
// follows the end or shows the caret, and the cells of positions.
#include "view/traffic_view_impl.h"

#include <QScrollBar>

namespace quay {

int TrafficView::Impl::visibleLines() const { return std::max(1, view->viewport()->height() / lineHeight); }

int TrafficView::Impl::visibleColumns() const {
    return std::max(1, static_cast<int>((view->viewport()->width() - kTextMargin) / advance));
}

void TrafficView::Impl::showLeftColumn() {
    QScrollBar *horizontal = view->horizontalScrollBar();
    horizontal->setValue(leftColumn >= maxLeftColumn
                             ? horizontal->maximum()
                             : static_cast<int>(leftColumn / columnStep));
}

bool TrafficView::Impl::applyMetrics() {
    if (!metricsDirty && !revealCaret)
        return false;
    QScrollBar *vertical = view->verticalScrollBar();
    QScrollBar *horizontal = view->horizontalScrollBar();
    ++settingScroll;
    const int oldTop = vertical->value();
    const std::int64_t oldLeft = leftColumn;
    const int rows = visibleLines();
    const int columns = visibleColumns();
    vertical->setRange(0, clampToInt(shown().lineCount() - rows));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    maxLeftColumn = std::max<std::int64_t>(0, shown().longestLine() + 1 - columns);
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
        const std::int64_t column = std::min(caret, contentEnd(line)) - shown().lineStart(line);
        // Leftwards, show the line from its start when the caret fits on the first page.
        if (column < leftColumn)
            leftColumn = column < columns ? 0 : column - columns / 2;
        else if (column >= leftColumn + columns)
            leftColumn = std::min(maxLeftColumn, column - columns + 1);
        followEnd = vertical->value() >= vertical->maximum();
    } else if (followEnd && !dragging) {
        vertical->setValue(vertical->maximum());
    }
    showLeftColumn();
    --settingScroll;
    metricsDirty = false;
    revealCaret = false;
    return vertical->value() != oldTop || leftColumn != oldLeft;
}

QRect TrafficView::Impl::cellOf(std::int64_t position) const {
    const std::int64_t line = shown().lineAt(position);
    // Far off screen, a cell keeps a distance that fits in pixel coordinates.
    constexpr std::int64_t kFar = 1 << 16;
    const std::int64_t column = std::clamp<std::int64_t>(
        std::min(position, contentEnd(line)) - shown().lineStart(line) - leftColumn, -kFar, kFar);
    const std::int64_t row = std::clamp<std::int64_t>(
        line - view->verticalScrollBar()->value(), -kFar, kFar);
    const qreal left = kTextMargin + static_cast<qreal>(column) * advance;
    return QRectF(left, static_cast<qreal>(row) * lineHeight, advance, lineHeight).toAlignedRect();
}

std::int64_t TrafficView::Impl::positionAt(QPoint point) const {
    const int row = point.y() >= 0 ? point.y() / lineHeight : -1;
    const std::int64_t line = std::clamp<std::int64_t>(
        std::int64_t{view->verticalScrollBar()->value()} + row, 0, shown().lineCount() - 1);
    const std::int64_t column = leftColumn
        + std::max<std::int64_t>(0, qRound((point.x() - kTextMargin) / advance));
    const std::int64_t start = shown().lineStart(line);
    return std::min(start + column, contentEnd(line));
}

std::int64_t TrafficView::firstVisibleLine() const {
    d->applyMetrics(); // the scroll position follows the text at the next paint
    return verticalScrollBar()->value();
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

bool TrafficView::isFollowing() const {
    return d->followEnd && !d->dragging && d->selLength == 0 && d->selStart == d->size();
}

void TrafficView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    d->metricsDirty = true;
}

void TrafficView::scrollContentsBy(int, int) {
    if (!d->suppressScrollRepaint)
        d->scheduleRepaint();
}

} // namespace quay
