// SPDX-License-Identifier: MIT
#include "platform/traffic_view.h"

#include "core/failure.h"
#include "core/traffic_text.h"
#include "platform/palette.h"
#include "platform/traffic_view_accessible.h"
#include "platform/word_characters.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <array>
#include <climits>

namespace quay {

namespace {

constexpr QRgb kDefaultTextColor = 0xE0E0E0;
constexpr QRgb kBackgroundColor = 0x000000;
constexpr QRgb kSelectionColor = 0x264F78;
constexpr int kTextMargin = 2; // pixels left of the first column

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

// What the column arithmetic needs of any font the view is given: every character one advance
// wide, nothing kerned or shaped together.
QFont withFixedColumns(QFont font) {
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// "Lucida Console" 9 pt where installed, else the system's fixed-pitch font at 9 pt.
QFont trafficFont() {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Lucida Console"), Qt::CaseInsensitive)
        ? QFont(QStringLiteral("Lucida Console"))
        : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return withFixedColumns(font);
}

// Scroll bars count in int: lines or columns beyond INT_MAX cannot be scrolled to.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

} // namespace

struct TrafficView::Impl {
    explicit Impl(TrafficView *view) : view(view) {
        frameTimer.setSingleShot(true);
        QObject::connect(&frameTimer, &QTimer::timeout, view, [view] { view->viewport()->update(); });
    }

    TrafficView *view;
    TrafficText model;
    Palette palette;
    std::uint8_t defaultColor = palette.indexOf(kDefaultTextColor);

    std::int64_t selStart = 0;
    std::int64_t selLength = 0;
    std::int64_t anchor = 0; // where the mouse selection began

    bool displayVisible = true;
    bool repaintScheduled = false;
    bool metricsDirty = true;
    bool followCaret = false;
    bool suppressScrollRepaint = false;

    qreal advance = 1;
    int lineHeight = 1;
    int ascent = 0;

    // Repaints for changes of the text come at most once a frame: a flood of arrivals would
    // otherwise repaint after each of them.
    static constexpr qint64 kFrameMs = 16;
    QElapsedTimer sinceLastPaint;
    QTimer frameTimer; // the repaint that waits for the next frame

    std::int64_t size() const { return model.length(); }
    std::int64_t selEnd() const { return selStart + selLength; }

    void scheduleRepaint() {
        if (!displayVisible || repaintScheduled)
            return;
        repaintScheduled = true;
        const qint64 wait = sinceLastPaint.isValid() ? kFrameMs - sinceLastPaint.elapsed() : 0;
        if (wait > 0)
            frameTimer.start(static_cast<int>(wait));
        else
            view->viewport()->update();
    }

    void textChanged() {
        metricsDirty = true;
        scheduleRepaint();
    }

    void setSelection(std::int64_t start, std::int64_t length) {
        start = std::clamp<std::int64_t>(start, 0, size());
        length = std::clamp<std::int64_t>(length, 0, size() - start);
        if (start == selStart && length == selLength)
            return;
        if (selLength > 0 || length > 0)
            scheduleRepaint();
        selStart = start;
        selLength = length;
    }

    // What went at start, for assistive technology (when it listens), as far as it is told.
    std::string announcedRange(std::int64_t start, std::int64_t count) const {
        std::string chars;
        if (textChangesAreAnnounced())
            model.read(start, start + std::min<std::int64_t>(count, kMaxAnnouncedCharacters), chars);
        return chars;
    }

    // A selection the user made: assistive technology follows it.
    void userSelected(std::int64_t start, std::int64_t length) {
        setSelection(start, length);
        announceSelection(view);
    }

    // End of the line's characters, before its line end.
    std::int64_t contentEnd(std::int64_t line) const {
        if (line + 1 >= model.lineCount())
            return size();
        std::int64_t end = model.lineStart(line + 1);
        const std::int64_t start = model.lineStart(line);
        std::string tail;
        model.read(std::max(start, end - 2), end, tail);
        if (!tail.empty() && tail.back() == '\n') {
            --end;
            tail.pop_back();
        }
        if (end > start && !tail.empty() && tail.back() == '\r')
            --end;
        return end;
    }

    void updateFontMetrics() {
        const QFontMetricsF metrics(view->font());
        advance = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
        lineHeight = std::max(1, qCeil(metrics.lineSpacing()));
        ascent = qCeil(metrics.ascent());
        metricsDirty = true;
    }

    int visibleLines() const { return std::max(1, view->viewport()->height() / lineHeight); }
    int visibleColumns() const {
        return std::max(1, static_cast<int>((view->viewport()->width() - kTextMargin) / advance));
    }

    // Scroll bar ranges, and the scroll position that shows the caret, brought up to date once
    // before a paint rather than at every change of the text.
    // Returns whether the scroll position changed.
    bool applyMetrics() {
        if (!metricsDirty && !followCaret)
            return false;
        QScrollBar *vertical = view->verticalScrollBar();
        QScrollBar *horizontal = view->horizontalScrollBar();
        const int oldTop = vertical->value(), oldLeft = horizontal->value();
        const int rows = visibleLines();
        const int columns = visibleColumns();
        vertical->setRange(0, clampToInt(model.lineCount() - rows));
        vertical->setPageStep(rows);
        vertical->setSingleStep(1);
        horizontal->setRange(0, clampToInt(model.longestLine() + 1 - columns));
        horizontal->setPageStep(columns);
        horizontal->setSingleStep(1);
        if (followCaret) {
            const std::int64_t line = model.lineAt(selStart);
            if (line < vertical->value())
                vertical->setValue(clampToInt(line));
            else if (line >= std::int64_t{vertical->value()} + rows)
                vertical->setValue(clampToInt(line - rows + 1));
            const std::int64_t column = selStart - model.lineStart(line);
            // Leftwards, show the line from its start when the caret fits on the first page.
            if (column < horizontal->value())
                horizontal->setValue(clampToInt(column < columns ? 0 : column - columns / 2));
            else if (column >= std::int64_t{horizontal->value()} + columns)
                horizontal->setValue(clampToInt(column - columns + 1));
        }
        metricsDirty = false;
        followCaret = false;
        return vertical->value() != oldTop || horizontal->value() != oldLeft;
    }

    // Text position under a point of the viewport.
    std::int64_t positionAt(QPoint point) const {
        const int row = point.y() >= 0 ? point.y() / lineHeight : -1;
        const std::int64_t line = std::clamp<std::int64_t>(
            std::int64_t{view->verticalScrollBar()->value()} + row, 0, model.lineCount() - 1);
        const std::int64_t column = view->horizontalScrollBar()->value()
            + std::max<std::int64_t>(0, qRound((point.x() - kTextMargin) / advance));
        const std::int64_t start = model.lineStart(line);
        return std::min(start + column, contentEnd(line));
    }

    // Paints the part of a line that is in view; start and next are where it and the line after
    // it begin. The characters and colours are made for the visible columns only.
    void paintLine(QPainter &painter, std::int64_t start, std::int64_t next, int y) const {
        const std::int64_t firstColumn = view->horizontalScrollBar()->value();
        const std::int64_t from = std::min(start + firstColumn, next);
        std::string chars;
        std::vector<std::uint8_t> colors;
        model.read(from, std::min(from + visibleColumns() + 1, next), chars, &colors);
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
};

TrafficView::TrafficView(QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Impl>(this)) {
    setFont(trafficFont());
    installTrafficViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Always on, so that a change of the text never changes the viewport's size.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColor(kBackgroundColor));
    colors.setColor(QPalette::Text, QColor(kDefaultTextColor));
    setPalette(colors);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // paintEvent fills the background
    viewport()->setCursor(Qt::IBeamCursor);
    d->updateFontMetrics();
}

TrafficView::~TrafficView() = default;

void TrafficView::setReceivedBytes(const std::string *bytes) { d->model.setReceivedBytes(bytes); }

std::int64_t TrafficView::appendReceived(std::int64_t rawStart, std::int64_t rawLength,
                                         bool hideAnsi, bool hideCharCodes, QRgb textColor,
                                         QRgb markerColor) {
    const std::int64_t added = d->model.appendReceived(rawStart, rawLength, hideAnsi, hideCharCodes,
                                                       d->palette.indexOf(textColor),
                                                       d->palette.indexOf(markerColor));
    if (added > 0) {
        d->textChanged();
        announceAppended(this, length() - added, added);
    }
    return added;
}

std::int64_t TrafficView::length() const { return d->size(); }

std::string TrafficView::textRange(std::int64_t start, std::int64_t count) const {
    start = std::clamp<std::int64_t>(start, 0, d->size());
    count = std::clamp<std::int64_t>(count, 0, d->size() - start);
    std::string chars;
    d->model.read(start, start + count, chars);
    return chars;
}

std::string TrafficView::text() const { return textRange(0, d->size()); }

void TrafficView::readText(const std::function<bool(std::string_view)> &visit) const {
    d->model.readInPieces(0, d->size(), visit);
}

void TrafficView::setText(const std::string &text) {
    const std::string oldText = d->announcedRange(0, d->size());
    d->model.clear();
    d->model.appendLiteral(text, d->defaultColor);
    d->selStart = 0;
    d->selLength = 0;
    d->followCaret = true;
    d->textChanged();
    announceTextChange(this, 0, oldText, text);
}

void TrafficView::clear() { setText(std::string()); }

std::int64_t TrafficView::selStart() const { return d->selStart; }

std::int64_t TrafficView::selLength() const { return d->selLength; }

void TrafficView::setSelStart(std::int64_t position) {
    d->setSelection(position, 0);
    d->followCaret = true;
    d->scheduleRepaint();
}

void TrafficView::setSelLength(std::int64_t count) { d->setSelection(d->selStart, count); }

void TrafficView::setDisplayVisible(bool visible) {
    if (visible == d->displayVisible)
        return;
    d->displayVisible = visible;
    if (visible) {
        d->repaintScheduled = false;
        d->scheduleRepaint();
    }
}

bool TrafficView::isDisplayVisible() const { return d->displayVisible; }

void TrafficView::setDefaultTextColor(QRgb color) { d->defaultColor = d->palette.indexOf(color); }

QRgb TrafficView::colorAt(std::int64_t position) const {
    if (position < 0 || position >= d->size())
        throw Failure("Position " + std::to_string(position) + " is outside the text of "
                      + std::to_string(d->size()) + " characters.");
    return d->palette.color(d->model.colorAt(position));
}

std::vector<TrafficView::ColorRun> TrafficView::colorRuns() const {
    std::vector<ColorRun> result;
    d->model.forEachRun(0, d->size(), [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
        result.push_back({start, count, d->palette.color(color)});
    });
    return result;
}

std::vector<TrafficView::ColorRun> TrafficView::colorRuns(std::int64_t start, std::int64_t count) const {
    std::vector<ColorRun> result;
    d->model.forEachRun(start, start + std::max<std::int64_t>(count, 0),
                        [&](std::uint8_t color, std::int64_t runStart, std::int64_t runCount) {
                            result.push_back({runStart, runCount, d->palette.color(color)});
                        });
    return result;
}

std::int64_t TrafficView::lineCount() const { return d->model.lineCount(); }

std::int64_t TrafficView::lineStart(std::int64_t line) const { return d->model.lineStart(line); }

std::int64_t TrafficView::lineAt(std::int64_t position) const { return d->model.lineAt(position); }

std::int64_t TrafficView::firstVisibleLine() const {
    d->applyMetrics(); // the scroll position follows the text at the next paint
    return verticalScrollBar()->value();
}

std::int64_t TrafficView::visibleLineCount() const { return d->visibleLines(); }

QRect TrafficView::cellRect(std::int64_t position) const {
    d->applyMetrics();
    const std::int64_t line = lineAt(position);
    // Far off screen, a cell keeps a distance that fits in pixel coordinates.
    constexpr std::int64_t kFar = 1 << 16;
    const std::int64_t column = std::clamp<std::int64_t>(
        std::min(position, d->contentEnd(line)) - d->model.lineStart(line)
            - horizontalScrollBar()->value(),
        -kFar, kFar);
    const std::int64_t row = std::clamp<std::int64_t>(line - verticalScrollBar()->value(), -kFar, kFar);
    const qreal left = kTextMargin + static_cast<qreal>(column) * d->advance;
    return QRectF(left, static_cast<qreal>(row) * d->lineHeight, d->advance, d->lineHeight)
        .toAlignedRect();
}

std::int64_t TrafficView::positionAt(QPoint point) const {
    d->applyMetrics();
    return d->positionAt(point);
}

void TrafficView::selectAll() { d->userSelected(0, d->size()); }

void TrafficView::copy() const {
    if (d->selLength == 0)
        return;
    const std::string selected = textRange(d->selStart, d->selLength);
    QGuiApplication::clipboard()->setText(
        QString::fromLatin1(selected.data(), static_cast<qsizetype>(selected.size())));
}

void TrafficView::paintEvent(QPaintEvent *event) {
    d->repaintScheduled = false;
    d->sinceLastPaint.start();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColor(kBackgroundColor));
    if (!d->displayVisible)
        return;
    d->suppressScrollRepaint = true; // this paint already uses the new scroll position
    const bool scrolled = d->applyMetrics();
    d->suppressScrollRepaint = false;
    if (scrolled && event->rect() != viewport()->rect()) {
        viewport()->update(); // only part of the viewport is being painted
        d->repaintScheduled = true;
    }

    painter.setFont(font());
    const std::int64_t firstLine = verticalScrollBar()->value();
    const int top = event->rect().top() / d->lineHeight;
    const int bottom = event->rect().bottom() / d->lineHeight;
    const std::int64_t lines = d->model.lineCount();
    std::int64_t next = firstLine + top < lines ? d->model.lineStart(firstLine + top) : 0;
    for (int row = top; row <= bottom && firstLine + row < lines; ++row) {
        const std::int64_t start = next;
        next = firstLine + row + 1 < lines ? d->model.lineStart(firstLine + row + 1) : d->size();
        d->paintLine(painter, start, next, row * d->lineHeight);
    }
}

void TrafficView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    d->metricsDirty = true;
}

void TrafficView::keyPressEvent(QKeyEvent *event) {
    d->applyMetrics(); // the key may scroll to a range that changed since the last paint
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        vertical->setValue(vertical->minimum());
        horizontal->setValue(horizontal->minimum());
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        vertical->setValue(vertical->maximum());
    } else if (event->matches(QKeySequence::MoveToStartOfLine)) {
        horizontal->setValue(horizontal->minimum());
    } else if (event->matches(QKeySequence::MoveToEndOfLine)) {
        horizontal->setValue(horizontal->maximum());
    } else if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The desktop's other key for a context menu, beside the Menu key that Qt maps itself.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menuEvent);
    } else {
        QAbstractScrollArea::keyPressEvent(event); // arrows and pages scroll; typing is ignored
        return;
    }
    event->accept();
}

void TrafficView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::int64_t position = d->positionAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier) {
        d->userSelected(std::min(d->anchor, position), std::abs(position - d->anchor));
    } else {
        d->anchor = position;
        d->userSelected(position, 0);
    }
}

void TrafficView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) {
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
    const std::int64_t position = d->positionAt(point);
    d->userSelected(std::min(d->anchor, position), std::abs(position - d->anchor));
}

void TrafficView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept(); // the selection is complete; nothing else happens on release
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void TrafficView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // A word under the pointer, else the whole line.
    const std::int64_t position = d->positionAt(event->position().toPoint());
    const std::int64_t line = d->model.lineAt(position);
    const std::int64_t lineStart = d->model.lineStart(line);
    const std::int64_t lineEnd = d->contentEnd(line);
    // A word is looked for near the pointer only: a line may be gigabytes long.
    constexpr std::int64_t kWordReach = 4096;
    const std::int64_t nearFrom = std::max(lineStart, position - kWordReach);
    const std::int64_t nearTo = std::min(lineEnd, position + kWordReach);
    std::string near;
    d->model.read(nearFrom, nearTo, near);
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
    d->anchor = start;
    d->userSelected(start, end - start);
}

void TrafficView::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const QFont wanted = withFixedColumns(font());
        if (wanted != font() || wanted.styleStrategy() != font().styleStrategy()) {
            setFont(wanted); // comes back here with the settings in place
            return;
        }
        d->updateFontMetrics();
        d->scheduleRepaint();
    }
}

void TrafficView::scrollContentsBy(int, int) {
    if (!d->suppressScrollRepaint)
        d->scheduleRepaint();
}

} // namespace quay
