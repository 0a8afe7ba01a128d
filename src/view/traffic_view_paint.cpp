// SPDX-License-Identifier: MIT
// Painting the traffic view: the visible rows, the selection, the caret and the frame, at most
// once a frame.
#include "view/traffic_view_impl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>

#include <array>

namespace quay {

namespace {

// What each byte is painted as. Bytes without a glyph of their own get a box drawn in their cell
// (a drawn box needs no glyph from the font, so the columns stay aligned whatever the font).
struct Glyphs {
    std::array<QChar, 256> shown{};
    std::array<bool, 256> boxed{};

    Glyphs() {
        for (int b = 0; b < 256; ++b) {
            const bool hasGlyph = (b >= 32 && b <= 126) || b >= 160;
            shown[b] = hasGlyph ? QChar(b) : QChar(QLatin1Char(' '));
            boxed[b] = !hasGlyph;
        }
        shown[0xAD] = QChar(QLatin1Char('-')); // a soft hyphen is invisible unless a line breaks there
    }
};

const Glyphs &glyphs() {
    static const Glyphs table;
    return table;
}

} // namespace

void TrafficView::Impl::scheduleRepaint() {
    if (!displayVisible || repaintScheduled)
        return;
    repaintScheduled = true;
    const qint64 wait = sinceLastPaint.isValid() ? kFrameMs - sinceLastPaint.elapsed() : 0;
    if (wait > 0)
        frameTimer.start(static_cast<int>(wait));
    else
        view->viewport()->update();
}

void TrafficView::Impl::textChanged() {
    metricsDirty = true;
    scheduleRepaint();
}

void TrafficView::paintEvent(QPaintEvent *event) {
    d->repaintScheduled = false;
    d->sinceLastPaint.start();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColor(kBackgroundColor));
    if (!d->displayVisible) {
        if (!d->notice.isEmpty()) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, d->notice);
        }
        return;
    }
    d->suppressScrollRepaint = true; // this paint already uses the new scroll position
    const bool scrolled = d->applyMetrics();
    d->suppressScrollRepaint = false;
    if (scrolled && event->rect() != viewport()->rect()) {
        viewport()->update(); // only part of the viewport is being painted
        d->repaintScheduled = true;
    }

    painter.setFont(font());
    const int top = event->rect().top() / d->lineHeight;
    const int bottom = event->rect().bottom() / d->lineHeight;
    std::optional<std::int64_t> row = d->topRow();
    for (int rowInView = 0; row && rowInView <= bottom; ++rowInView) {
        const std::optional<std::int64_t> next = d->rowAfter(*row);
        if (rowInView >= top)
            d->paintLine(painter, *row, next.value_or(d->size()), rowInView * d->lineHeight);
        row = next;
    }
    if (hasFocus()) {
        const QRect cell = d->cellOf(d->caret);
        if (cell.intersects(viewport()->rect()))
            painter.fillRect(QRect(cell.left(), cell.top(), 2, cell.height()), QColor(kDefaultTextColor));
    }
}

void TrafficView::Impl::paintLine(QPainter &painter, std::int64_t start, std::int64_t next, int y) const {
    const std::int64_t firstColumn = leftColumn;
    const std::int64_t from = std::min(start + firstColumn, next);
    std::string chars;
    std::vector<std::uint8_t> colors;
    shown().read(from, std::min(from + visibleColumns() + 1, next), chars, &colors);
    // The line's characters end at its first CR or LF.
    const std::size_t cut = std::min(chars.find('\r'), chars.find('\n'));
    const bool endInView = cut != std::string::npos || next == size();
    if (cut != std::string::npos) {
        chars.resize(cut);
        colors.resize(cut);
    }
    const std::int64_t contentEnd = endInView ? from + static_cast<std::int64_t>(chars.size())
                                              : next;
    const std::int64_t to = from + static_cast<std::int64_t>(chars.size());
    auto xOf = [&](std::int64_t position) {
        return kTextMargin + static_cast<qreal>(position - start - firstColumn) * advance;
    };

    if (selLength > 0) {
        // A selected line end shows as one highlighted cell after the line's text.
        const bool lineEndSelected = endInView && contentEnd < size() && selStart <= contentEnd
            && selEnd() > contentEnd && contentEnd >= from;
        const std::int64_t a = std::max(selStart, from);
        const std::int64_t b = std::min(selEnd(), to) + (lineEndSelected ? 1 : 0);
        if (a < b)
            painter.fillRect(QRectF(xOf(a), y, static_cast<qreal>(b - a) * advance, lineHeight),
                             QColor(kSelectionColor));
    }

    const Glyphs &table = glyphs();
    const int baseline = y + ascent;
    for (std::size_t runStart = 0; runStart < chars.size();) {
        std::size_t runEnd = runStart + 1;
        while (runEnd < chars.size() && colors[runEnd] == colors[runStart])
            ++runEnd;
        const auto count = static_cast<qsizetype>(runEnd - runStart);
        QString shown(count, Qt::Uninitialized);
        QChar *out = shown.data();
        bool anyBoxed = false;
        for (qsizetype i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned char>(chars[runStart + static_cast<std::size_t>(i)]);
            out[i] = table.shown[c];
            anyBoxed = anyBoxed || table.boxed[c];
        }
        painter.setPen(QColor(palette.color(colors[runStart])));
        const std::int64_t position = from + static_cast<std::int64_t>(runStart);
        painter.drawText(QPointF(xOf(position), baseline), shown);
        if (anyBoxed) {
            for (qsizetype i = 0; i < count; ++i) {
                if (!table.boxed[static_cast<unsigned char>(chars[runStart + static_cast<std::size_t>(i)])])
                    continue;
                const qreal x = xOf(position + i);
                painter.drawRect(QRectF(x + advance * 0.2, y + lineHeight * 0.3,
                                        advance * 0.6 - 1, lineHeight * 0.45));
            }
        }
        runStart = runEnd;
    }
}

// The frame is a text box's, with the focus mark every text box shows while it has the focus.
bool TrafficView::event(QEvent *event) {
    if (event->type() != QEvent::Paint)
        return QAbstractScrollArea::event(event);
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = frameWidth();
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, this);
    return true;
}

void TrafficView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    update();
    viewport()->update();
}

void TrafficView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    update();
    viewport()->update();
}

void TrafficView::setDisplayVisible(bool visible, const QString &notice) {
    if (!visible && notice != d->notice) {
        d->notice = notice;
        viewport()->update();
    }
    if (visible == d->displayVisible)
        return;
    d->displayVisible = visible;
    if (visible) {
        d->repaintScheduled = false;
        d->scheduleRepaint();
    }
}

bool TrafficView::isDisplayVisible() const { return d->displayVisible; }

} // namespace quay
