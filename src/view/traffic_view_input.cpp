// SPDX-License-Identifier: MIT
// Keys and the mouse in the traffic view: they move the caret and select.
#include "view/traffic_view_impl.h"

#include "view/view_words.h"
#include "view/word_characters.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <functional>

namespace quay {

void TrafficView::Impl::moveCaret(std::int64_t to, bool extend) {
    userSelected(extend ? anchor : to, to);
    revealCaret = true;
    applyMetrics(); // at once: whether the view follows the end again counts from now on
    scheduleRepaint();
}

bool TrafficView::Impl::runCommandKey(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy)) {
        view->copy();
    } else if (event->keyCombination()
               == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)) {
        view->copyAsTags();
    } else if (event->matches(QKeySequence::SelectAll)) {
        view->selectAll();
    } else if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The desktop's other key for a context menu, beside the Menu key that Qt maps itself.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        view->contextMenuEvent(&menuEvent);
    } else {
        return false;
    }
    return true;
}

void TrafficView::keyPressEvent(QKeyEvent *event) {
    d->applyMetrics(); // the key may move to a range that changed since the last paint
    if (d->runCommandKey(event)) {
        event->accept();
        return;
    }
    const std::int64_t caret = d->caret;
    const std::int64_t line = d->shown().lineAt(caret);
    const std::int64_t row = d->rowStartOf(caret);
    const std::int64_t column = d->wantedColumn >= 0 ? d->wantedColumn : caret - row;
    const std::int64_t rows = d->visibleLines();
    // Each caret key, without Shift and with it: where it moves the caret, and whether it keeps
    // the column for the next Up or Down.
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        std::function<std::int64_t()> to;
        bool vertical = false;
    };
    // Right and Left step over a CR LF pair at once.
    auto stepRight = [&] {
        if (d->selLength > 0 && !(event->modifiers() & Qt::ShiftModifier))
            return d->selEnd();
        return caret + (d->charsAt(caret, caret + 2) == "\r\n" ? 2 : 1);
    };
    auto stepLeft = [&] {
        if (d->selLength > 0 && !(event->modifiers() & Qt::ShiftModifier))
            return d->selStart;
        return caret - (caret >= 2 && d->charsAt(caret - 2, caret) == "\r\n" ? 2 : 1);
    };
    // Up and Down go by rows, which are lines unless long lines are wrapped.
    auto rowsAway = [&](std::int64_t count, std::int64_t beyond) {
        const bool exists = count > 0 ? d->rowAfter(row).has_value() : d->rowBefore(row).has_value();
        return exists ? d->positionInRow(d->rowsFrom(row, count), column) : beyond;
    };
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, stepRight},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, stepLeft},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, [&] { return rowsAway(1, caret); }, true},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
         [&] { return rowsAway(-1, caret); }, true},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage,
         [&] { return rowsAway(rows, d->size()); }, true},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
         [&] { return rowsAway(-rows, 0); }, true},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
         [&] { return nextWordStart(*this, caret, kWordReach); }},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
         [&] { return previousWordStart(*this, caret, kWordReach); }},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
         [&] { return d->shown().lineStart(line); }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, [&] { return d->contentEnd(line); }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         [] { return std::int64_t{0}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, [&] { return d->size(); }},
    };
    for (const Move &move : moves) {
        const bool extend = event->matches(move.select);
        if (!extend && !event->matches(move.move))
            continue;
        const std::int64_t to = move.to();
        d->moveCaret(to, extend);
        d->wantedColumn = move.vertical ? column : -1;
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event); // typing is ignored: the text is read-only
}

void TrafficView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    d->dragging = true;
    d->wantedColumn = -1;
    const std::int64_t position = d->positionAt(event->position().toPoint());
    d->userSelected(event->modifiers() & Qt::ShiftModifier ? d->anchor : position, position);
}

void TrafficView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || !d->dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls a step per move.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (point.x() < 0)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.x() >= viewport()->width())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    d->userSelected(d->anchor, d->positionAt(point));
}

void TrafficView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // The selection is complete: it becomes the primary selection, and a view that follows the
    // end catches up with what came during the drag.
    d->dragging = false;
    d->offerPrimarySelection();
    d->metricsDirty = true;
    d->scheduleRepaint();
    event->accept();
}

void TrafficView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // A word under the pointer, else the whole line.
    const std::int64_t position = d->positionAt(event->position().toPoint());
    const std::int64_t line = d->shown().lineAt(position);
    const std::int64_t lineStart = d->shown().lineStart(line);
    const std::int64_t lineEnd = d->contentEnd(line);
    // A word is looked for near the pointer only.
    const std::int64_t nearFrom = std::max(lineStart, position - kWordReach);
    const std::int64_t nearTo = std::min(lineEnd, position + kWordReach);
    const std::string near = d->charsAt(nearFrom, nearTo);
    auto wordAt = [&](std::int64_t i) {
        return i >= nearFrom && i < nearTo
            && isWordCharacter(static_cast<unsigned char>(near[static_cast<std::size_t>(i - nearFrom)]));
    };
    std::int64_t start = lineStart, end = lineEnd;
    if (position < nearTo && wordAt(position)) {
        start = position;
        end = position;
        while (wordAt(start - 1))
            --start;
        while (wordAt(end))
            ++end;
    }
    d->dragging = true; // until the button is released
    d->userSelected(start, end);
}

} // namespace quay
