#include "platform/traffic_view.h"

#include "core/failure.h"
#include "platform/buffer_growth.h"
#include "platform/color_runs.h"
#include "platform/line_index.h"
#include "platform/traffic_view_accessible.h"
#include "platform/word_characters.h"

#include <QClipboard>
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

constexpr std::size_t kMiB = kGrowthMiB;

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

QFont trafficFont() {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Lucida Console"))
        ? QFont(QStringLiteral("Lucida Console"))
        : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setFixedPitch(true);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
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
    std::string text;
    ColorRunStore runs;
    LineIndex lines;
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
    std::int64_t maxLineLength = 0; // in columns, line ends not counted
    bool maxLineDirty = false;

    qreal advance = 1;
    int lineHeight = 1;
    int ascent = 0;

    // Repaints for changes of the text come at most once a frame: a flood of arrivals would
    // otherwise repaint after each of them.
    static constexpr qint64 kFrameMs = 16;
    QElapsedTimer sinceLastPaint;
    QTimer frameTimer; // the repaint that waits for the next frame

    std::int64_t size() const { return static_cast<std::int64_t>(text.size()); }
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

    // Longest line among those from `fromLine` on.
    std::int64_t longestLineFrom(std::int64_t fromLine) const {
        std::int64_t longest = 0;
        for (std::int64_t line = fromLine; line < lines.count(); ++line)
            longest = std::max(longest, lines.contentEnd(text, line) - lines.start(line));
        return longest;
    }

    void replaceRange(std::int64_t start, std::int64_t removed, const std::string &inserted) {
        const std::string removedText = TextChangesAreAnnounced()
            ? text.substr(static_cast<std::size_t>(start),
                          static_cast<std::size_t>(std::min<std::int64_t>(
                              removed, TrafficViewAccessible::kMaxAnsweredCharacters)))
            : std::string();
        const std::uint8_t color = start > 0 ? runs.colorAt(start - 1) : defaultColor;
        const bool atEnd = start == size() && removed == 0;
        ReserveFor(text, inserted.size(), kViewTextAhead);
        if (atEnd)
            text.append(inserted);
        else
            text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(removed), inserted);
        runs.replace(start, removed, static_cast<std::int64_t>(inserted.size()), color);
        lines.update(text, start);
        if (atEnd)
            maxLineLength = std::max(maxLineLength, longestLineFrom(lines.lineOf(start)));
        else
            maxLineDirty = true; // the longest line may have been split or shortened
        textChanged();
        AnnounceTextChange(view, start, removedText, inserted);
    }

    // A selection the user made: assistive technology follows it.
    void userSelected(std::int64_t start, std::int64_t length) {
        setSelection(start, length);
        AnnounceSelection(view);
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
        if (maxLineDirty) {
            maxLineLength = longestLineFrom(0);
            maxLineDirty = false;
        }
        QScrollBar *vertical = view->verticalScrollBar();
        QScrollBar *horizontal = view->horizontalScrollBar();
        const int oldTop = vertical->value(), oldLeft = horizontal->value();
        const int rows = visibleLines();
        const int columns = visibleColumns();
        vertical->setRange(0, clampToInt(lines.count() - rows));
        vertical->setPageStep(rows);
        vertical->setSingleStep(1);
        horizontal->setRange(0, clampToInt(maxLineLength + 1 - columns));
        horizontal->setPageStep(columns);
        horizontal->setSingleStep(1);
        if (followCaret) {
            const std::int64_t line = lines.lineOf(selStart);
            if (line < vertical->value())
                vertical->setValue(clampToInt(line));
            else if (line >= std::int64_t{vertical->value()} + rows)
                vertical->setValue(clampToInt(line - rows + 1));
            const std::int64_t column = selStart - lines.start(line);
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
            std::int64_t{view->verticalScrollBar()->value()} + row, 0, lines.count() - 1);
        const std::int64_t column = view->horizontalScrollBar()->value()
            + std::max<std::int64_t>(0, qRound((point.x() - kTextMargin) / advance));
        const std::int64_t start = lines.start(line);
        return std::min(start + column, lines.contentEnd(text, line));
    }

    void paintLine(QPainter &painter, std::int64_t line, int y) const {
        const std::int64_t start = lines.start(line);
        const std::int64_t contentEnd = lines.contentEnd(text, line);
        const std::int64_t firstColumn = view->horizontalScrollBar()->value();
        const std::int64_t from = std::min(start + firstColumn, contentEnd);
        const std::int64_t to = std::min(from + visibleColumns() + 1, contentEnd);
        auto xOf = [&](std::int64_t position) {
            return kTextMargin + static_cast<qreal>(position - start - firstColumn) * advance;
        };

        if (selLength > 0) {
            // A selected line end shows as one highlighted cell after the line's text.
            const bool lineEndSelected = contentEnd < size() && selStart <= contentEnd
                && selEnd() > contentEnd && contentEnd >= from;
            const std::int64_t a = std::max(selStart, from);
            const std::int64_t b = std::min(selEnd(), to) + (lineEndSelected ? 1 : 0);
            if (a < b)
                painter.fillRect(QRectF(xOf(a), y, static_cast<qreal>(b - a) * advance, lineHeight),
                                 QColor(kSelectionColor));
        }

        const Glyphs &table = glyphs();
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        const int baseline = y + ascent;
        runs.forEachRun(from, to, [&](std::uint8_t color, std::int64_t runStart, std::int64_t count) {
            QString shown(static_cast<qsizetype>(count), Qt::Uninitialized);
            QChar *out = shown.data();
            bool anyBoxed = false;
            for (std::int64_t i = 0; i < count; ++i) {
                const unsigned char c = bytes[runStart + i];
                out[i] = table.shown[c];
                anyBoxed = anyBoxed || table.boxed[c];
            }
            const QColor pen(palette.color(color));
            painter.setPen(pen);
            painter.drawText(QPointF(xOf(runStart), baseline), shown);
            if (!anyBoxed)
                return;
            for (std::int64_t i = 0; i < count; ++i) {
                if (!table.boxed[bytes[runStart + i]])
                    continue;
                const qreal x = xOf(runStart + i);
                painter.drawRect(QRectF(x + advance * 0.2, y + lineHeight * 0.3, advance * 0.6 - 1,
                                        lineHeight * 0.45));
            }
        });
    }
};

TrafficView::TrafficView(QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Impl>(this)) {
    setFont(trafficFont());
    InstallTrafficViewAccessibility();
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

const std::string &TrafficView::text() const { return d->text; }

std::int64_t TrafficView::length() const { return d->size(); }

void TrafficView::setText(std::string text) {
    const std::string oldText = TextChangesAreAnnounced()
        ? d->text.substr(0, TrafficViewAccessible::kMaxAnsweredCharacters)
        : std::string();
    d->text = std::move(text);
    // Room for the appends to come is taken now, while the caller waits anyway.
    if (d->text.size() >= kMiB)
        ReserveAhead(d->text, d->text.capacity(), kViewTextAhead);
    d->runs.clear();
    d->runs.append(d->defaultColor, d->size());
    d->lines.clear();
    d->lines.update(d->text, 0);
    d->maxLineLength = d->longestLineFrom(0);
    d->maxLineDirty = false;
    d->selStart = 0;
    d->selLength = 0;
    d->followCaret = true;
    d->textChanged();
    AnnounceTextChange(this, 0, oldText, d->text);
}

std::int64_t TrafficView::selStart() const { return d->selStart; }

std::int64_t TrafficView::selLength() const { return d->selLength; }

void TrafficView::setSelStart(std::int64_t position) {
    d->setSelection(position, 0);
    d->followCaret = true;
    d->scheduleRepaint();
}

void TrafficView::setSelLength(std::int64_t count) { d->setSelection(d->selStart, count); }

void TrafficView::setSelColor(QRgb color) {
    if (d->selLength == 0)
        return;
    d->runs.recolor(d->selStart, d->selEnd(), d->palette.indexOf(color));
    d->scheduleRepaint();
}

void TrafficView::setSelText(const std::string &text) {
    if (text.empty() && d->selLength == 0)
        return;
    const std::int64_t start = d->selStart;
    d->replaceRange(start, d->selLength, text);
    d->selStart = start + static_cast<std::int64_t>(text.size());
    d->selLength = 0;
    d->followCaret = true;
}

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
    return d->palette.color(d->runs.colorAt(position));
}

std::vector<TrafficView::ColorRun> TrafficView::colorRuns() const {
    std::vector<ColorRun> result;
    d->runs.forEachRun(0, d->size(), [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
        result.push_back({start, count, d->palette.color(color)});
    });
    return result;
}

std::string TrafficView::textRange(std::int64_t start, std::int64_t count) const {
    start = std::clamp<std::int64_t>(start, 0, d->size());
    count = std::clamp<std::int64_t>(count, 0, d->size() - start);
    return d->text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

std::int64_t TrafficView::lineCount() const { return d->lines.count(); }

std::int64_t TrafficView::lineStart(std::int64_t line) const {
    return d->lines.start(std::clamp<std::int64_t>(line, 0, d->lines.count() - 1));
}

std::int64_t TrafficView::lineAt(std::int64_t position) const {
    return d->lines.lineOf(std::clamp<std::int64_t>(position, 0, d->size()));
}

std::int64_t TrafficView::firstVisibleLine() const {
    d->applyMetrics();
    return verticalScrollBar()->value();
}

std::int64_t TrafficView::visibleLineCount() const { return d->visibleLines(); }

QRect TrafficView::cellRect(std::int64_t position) const {
    d->applyMetrics();
    const std::int64_t line = lineAt(position);
    // Far off screen, a cell keeps a distance that fits in pixel coordinates.
    constexpr std::int64_t kFar = 1 << 16;
    const std::int64_t column = std::clamp<std::int64_t>(
        std::min(position, d->lines.contentEnd(d->text, line)) - d->lines.start(line)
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
    QGuiApplication::clipboard()->setText(QString::fromLatin1(
        d->text.data() + d->selStart, static_cast<qsizetype>(d->selLength)));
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
    for (int row = top; row <= bottom && firstLine + row < d->lines.count(); ++row)
        d->paintLine(painter, firstLine + row, row * d->lineHeight);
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
    const std::int64_t line = d->lines.lineOf(position);
    const std::int64_t lineStart = d->lines.start(line);
    const std::int64_t lineEnd = d->lines.contentEnd(d->text, line);
    auto wordAt = [&](std::int64_t i) {
        return i >= lineStart && i < lineEnd
            && IsWordCharacter(static_cast<unsigned char>(d->text[static_cast<std::size_t>(i)]));
    };
    std::int64_t start = lineStart, end = lineEnd;
    if (wordAt(position)) {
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
        d->updateFontMetrics();
        d->scheduleRepaint();
    }
}

void TrafficView::scrollContentsBy(int, int) {
    if (!d->suppressScrollRepaint)
        d->scheduleRepaint();
}

} // namespace quay
