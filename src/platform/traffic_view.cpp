// SPDX-License-Identifier: MIT
#include "platform/traffic_view.h"

#include "core/app_version.h"
#include "core/error_log.h"
#include "core/failure.h"
#include "core/hex_dump_text.h"
#include "core/tags.h"
#include "core/traffic_text.h"
#include "platform/clipboard_text.h"
#include "platform/message_box.h"
#include "platform/palette.h"
#include "platform/sliced_copy.h"
#include "platform/traffic_view_accessible.h"
#include "platform/word_characters.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <new>
#include <optional>

namespace quay {

namespace {

constexpr QRgb kDefaultTextColor = 0xE0E0E0;
constexpr QRgb kBackgroundColor = 0x000000;
constexpr QRgb kSelectionColor = 0x264F78;
constexpr int kTextMargin = 2; // pixels left of the first column
// A copy of at most this many characters (or bytes, for Copy as Tags) is made at once: a few
// milliseconds' work.
constexpr std::int64_t kCopyAtOnce = std::int64_t{1} << 20;
// How long one slice of a larger copy works before the event loop has its turn.
constexpr std::chrono::milliseconds kCopySliceTime{4};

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

// The received text as the view reads it.
class ModelText final : public ViewText {
public:
    explicit ModelText(const TrafficText &model) : model(model) {}
    std::int64_t length() const override { return model.length(); }
    std::int64_t lineCount() const override { return model.lineCount(); }
    std::int64_t longestLine() const override { return model.longestLine(); }
    std::int64_t lineStart(std::int64_t line) const override { return model.lineStart(line); }
    std::int64_t lineAt(std::int64_t position) const override { return model.lineAt(position); }
    std::uint8_t colorAt(std::int64_t position) const override { return model.colorAt(position); }
    void read(std::int64_t from, std::int64_t to, std::string &chars,
              std::vector<std::uint8_t> *colors) const override {
        model.read(from, to, chars, colors);
    }
    void readInPieces(std::int64_t from, std::int64_t to,
                      const std::function<bool(std::string_view)> &visit) const override {
        model.readInPieces(from, to, visit);
    }
    void forEachRun(std::int64_t from, std::int64_t to,
                    const std::function<void(std::uint8_t, std::int64_t, std::int64_t)> &visit)
        const override {
        model.forEachRun(from, to, visit);
    }

private:
    const TrafficText &model;
};

} // namespace

struct TrafficView::Impl {
    explicit Impl(TrafficView *view) : view(view) {
        hexDump.setSource(0, [this](std::int64_t from, std::int64_t to, std::string &out) {
            readDumped(from, to, out);
        });
        hexDump.setColor(defaultColor);
        frameTimer.setSingleShot(true);
        QObject::connect(&frameTimer, &QTimer::timeout, view, [view] { view->viewport()->update(); });
        copySlices.setSingleShot(true);
        QObject::connect(&copySlices, &QTimer::timeout, view,
                         [this] { continueCopy(SlicedCopy::Clock::now() + kCopySliceTime); });
        // A scroll the reader makes (wheel, scroll bar, keys) decides whether the view follows
        // the end; the view's own scrolling happens under settingScroll.
        QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, [this](int value) {
            if (settingScroll == 0)
                followEnd = value >= this->view->verticalScrollBar()->maximum();
        });
        QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view, [this](int value) {
            if (settingScroll == 0)
                leftColumn = value >= this->view->horizontalScrollBar()->maximum()
                    ? maxLeftColumn
                    : std::min(maxLeftColumn, std::int64_t{value} * columnStep);
        });
    }

    TrafficView *view;
    TrafficText model;
    ModelText modelText{model};
    // The hex dump of the bytes behind the text: the received bytes since the text was last set,
    // or the set text's own characters when none came after it.
    HexDumpText hexDump;
    const ViewText *shownText = &modelText; // what is painted, selected, copied and read
    Palette palette;
    std::uint8_t defaultColor = palette.indexOf(kDefaultTextColor);

    const ViewText &shown() const { return *shownText; }
    bool showsHexDump() const { return shownText == &hexDump; }

    // The bytes the hex dump shows and where they are.
    std::int64_t dumpedBytes() const {
        if (!madeOfPieces)
            return model.length();
        return receivedFrom >= 0 ? receivedTo - receivedFrom : 0;
    }
    void readDumped(std::int64_t from, std::int64_t to, std::string &out) const {
        if (!madeOfPieces) {
            // In bulk, and with no state of the model's touched: the find box reads on several
            // threads at once.
            out.clear();
            model.readInPieces(from, to, [&out](std::string_view piece) {
                out.append(piece);
                return true;
            });
            return;
        }
        out.clear();
        if (receivedFrom < 0)
            return;
        const auto available = static_cast<std::int64_t>(received->size());
        from = std::min(receivedFrom + from, available);
        to = std::clamp(receivedFrom + to, from, available);
        out.assign(*received, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    const std::string *received = nullptr;
    const std::string *sent = nullptr;
    // The text is made of appended pieces (bytes and literal text) since it was last set.
    bool madeOfPieces = false;
    // The received bytes the text was made from since it was last emptied (what the hex dump
    // shows).
    std::int64_t receivedFrom = -1;
    std::int64_t receivedTo = 0;

    std::int64_t selStart = 0;
    std::int64_t selLength = 0;
    std::int64_t anchor = 0; // the end of the selection that stays where the selection began
    std::int64_t caret = 0;  // the end that keys and the mouse move; the caret is drawn there
    std::int64_t wantedColumn = -1; // the column Up and Down keep to, once one of them moved

    bool displayVisible = true;
    QString notice; // shown instead of the text while the display is suspended
    bool repaintScheduled = false;
    bool metricsDirty = true;
    bool revealCaret = false;
    bool suppressScrollRepaint = false;
    bool followEnd = true; // the view shows the end and keeps it in view as the text grows
    bool dragging = false; // the left button is held in the view
    int settingScroll = 0;

    // The horizontal position in columns. The scroll bar counts in int: past that, each of its
    // steps stands for columnStep columns and its maximum for the last column.
    std::int64_t leftColumn = 0;
    std::int64_t maxLeftColumn = 0;
    std::int64_t columnStep = 1;

    qreal advance = 1;
    int lineHeight = 1;
    int ascent = 0;

    // Repaints for changes of the text come at most once a frame: a flood of arrivals would
    // otherwise repaint after each of them.
    static constexpr qint64 kFrameMs = 16;
    QElapsedTimer sinceLastPaint;
    QTimer frameTimer; // the repaint that waits for the next frame

    std::int64_t size() const { return shown().length(); }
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

    // The selection from anchor to caret (either may come first).
    void select(std::int64_t from, std::int64_t to) {
        from = std::clamp<std::int64_t>(from, 0, size());
        to = std::clamp<std::int64_t>(to, 0, size());
        const std::int64_t start = std::min(from, to), length = std::abs(to - from);
        const bool moved = start != selStart || length != selLength || to != caret;
        if (moved && (selLength > 0 || length > 0 || view->hasFocus()))
            scheduleRepaint();
        anchor = from;
        caret = to;
        selStart = start;
        selLength = length;
    }

    void setSelection(std::int64_t start, std::int64_t length) {
        start = std::clamp<std::int64_t>(start, 0, size());
        length = std::clamp<std::int64_t>(length, 0, size() - start);
        select(start, start + length);
    }

    // What went at start, for assistive technology (when it listens), as far as it is told.
    std::string announcedRange(std::int64_t start, std::int64_t count) const {
        std::string chars;
        if (textChangesAreAnnounced())
            shown().read(start, start + std::min<std::int64_t>(count, kMaxAnnouncedCharacters), chars);
        return chars;
    }

    // A selection the user made: assistive technology follows it, and it becomes the primary
    // selection.
    void userSelected(std::int64_t from, std::int64_t to) {
        select(from, to);
        announceSelection(view);
        if (!dragging)
            offerPrimarySelection();
    }

    // The primary selection this view offers (the clipboard owns it).
    QPointer<QMimeData> primary;
    void offerPrimarySelection();
    void takeBackPrimarySelection();
    QString clipboardText(std::int64_t from, std::int64_t to) const;
    void gained(std::int64_t added, std::int64_t oldDumped);

    // The copy being made, a slice at a time between turns of the event loop (see startCopy).
    std::unique_ptr<SlicedCopy> copying;
    const char *copyProcedure = ""; // logged when the copy runs out of memory
    QTimer copySlices;
    SlicedCopy::Read charactersOf(std::int64_t from, std::int64_t to) const;
    std::pair<std::int64_t, SlicedCopy::Read> bytesBehind(std::int64_t from, std::int64_t to) const;
    void startCopy(SlicedCopy::Kind kind, std::int64_t count, SlicedCopy::Read read,
                   const char *procedure);
    void continueCopy(SlicedCopy::Clock::time_point deadline);
    void endCopy();
    void stopCopyForChangedText();
    void copyFailed(const char *procedure) const;

    // The reader moved the caret: the view shows it.
    void moveCaret(std::int64_t to, bool extend) {
        userSelected(extend ? anchor : to, to);
        revealCaret = true;
        applyMetrics(); // at once: whether the view follows the end again counts from now on
        scheduleRepaint();
    }

    std::string charsAt(std::int64_t from, std::int64_t to) const {
        std::string chars;
        shown().read(from, to, chars);
        return chars;
    }

    // End of the line's characters, before its line end.
    std::int64_t contentEnd(std::int64_t line) const {
        if (line + 1 >= shown().lineCount())
            return size();
        std::int64_t end = shown().lineStart(line + 1);
        const std::int64_t start = shown().lineStart(line);
        std::string tail = charsAt(std::max(start, end - 2), end);
        if (!tail.empty() && tail.back() == '\n') {
            --end;
            tail.pop_back();
        }
        if (end > start && !tail.empty() && tail.back() == '\r')
            --end;
        return end;
    }

    // The position in line at column, or the line's end when it is shorter.
    std::int64_t positionInLine(std::int64_t line, std::int64_t column) const {
        line = std::clamp<std::int64_t>(line, 0, shown().lineCount() - 1);
        return std::min(shown().lineStart(line) + column, contentEnd(line));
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

    void showLeftColumn() {
        QScrollBar *horizontal = view->horizontalScrollBar();
        horizontal->setValue(leftColumn >= maxLeftColumn
                                 ? horizontal->maximum()
                                 : static_cast<int>(leftColumn / columnStep));
    }

    // Scroll bar ranges, and the scroll position that follows the end or shows the caret,
    // brought up to date once before a paint rather than at every change of the text.
    // Returns whether the scroll position changed.
    bool applyMetrics() {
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

    // The caret's cell in viewport coordinates (a line end's caret stands after the line's text).
    QRect cellOf(std::int64_t position) const {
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

    // Text position under a point of the viewport.
    std::int64_t positionAt(QPoint point) const {
        const int row = point.y() >= 0 ? point.y() / lineHeight : -1;
        const std::int64_t line = std::clamp<std::int64_t>(
            std::int64_t{view->verticalScrollBar()->value()} + row, 0, shown().lineCount() - 1);
        const std::int64_t column = leftColumn
            + std::max<std::int64_t>(0, qRound((point.x() - kTextMargin) / advance));
        const std::int64_t start = shown().lineStart(line);
        return std::min(start + column, contentEnd(line));
    }

    // Paints the part of a line that is in view; start and next are where it and the line after
    // it begin. The characters and colours are made for the visible columns only.
    void paintLine(QPainter &painter, std::int64_t start, std::int64_t next, int y) const {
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
};

namespace {

QString tooLargeMessage() {
    return QStringLiteral("The selection is too large to copy: the clipboard takes at most %1 "
                          "characters. Nothing was copied. Use File > Save... to keep the text "
                          "in a file.")
        .arg(QLocale(QLocale::English).toString(static_cast<qlonglong>(TrafficView::kCopyLimit)));
}

} // namespace

// The selection's text as the clipboard takes it, made in bounded pieces.
QString TrafficView::Impl::clipboardText(std::int64_t from, std::int64_t to) const {
    LfText text(static_cast<qsizetype>(to - from));
    shown().readInPieces(from, to, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text.take();
}

// The characters [from, to) of what is shown, as a copy reads them. A hex dump's last line
// fills in as bytes arrive: the copy reads the dump as it was when the copy began.
SlicedCopy::Read TrafficView::Impl::charactersOf(std::int64_t from, std::int64_t to) const {
    if (showsHexDump())
        return [dump = hexDump, from, to](std::int64_t at, std::int64_t end,
                                          const std::function<bool(std::string_view)> &visit) {
            dump.readInPieces(std::min(from + at, to), std::min(from + end, to), visit);
        };
    return [this, from, to](std::int64_t at, std::int64_t end,
                            const std::function<bool(std::string_view)> &visit) {
        model.readInPieces(std::min(from + at, to), std::min(from + end, to), visit);
    };
}

// The bytes behind the selection, as Copy as Tags reads them, and their count: in the hex dump
// the bytes it covers; in a text made of pieces the bytes of both directions in order (time
// stamps stand for no byte and are left out); in a set text its characters. The ranges are
// found now; the bytes are read from the buffers as they stand at each read, since a buffer
// moves as it grows.
std::pair<std::int64_t, SlicedCopy::Read> TrafficView::Impl::bytesBehind(std::int64_t from,
                                                                         std::int64_t to) const {
    // Ranges of the received or sent bytes; of the model's own characters in a set text.
    std::vector<SourceRange> ranges;
    const bool ownText = !madeOfPieces;
    auto sourceOf = [this](const SourceRange &range) -> const std::string & {
        return range.source == ByteSource::Received ? *received : *sent;
    };
    if (showsHexDump()) {
        auto [first, end] = hexDump.bytesCovered(from, to);
        if (madeOfPieces) {
            const std::int64_t base = std::max<std::int64_t>(receivedFrom, 0);
            const auto available = static_cast<std::int64_t>(received->size());
            first = std::min(base + first, available);
            end = std::clamp(base + end, first, available);
        }
        ranges.push_back({ByteSource::Received, first, end});
    } else if (madeOfPieces) {
        ranges = model.sourceRanges(from, to);
        for (SourceRange &range : ranges) {
            const auto available = static_cast<std::int64_t>(sourceOf(range).size());
            range.to = std::max(range.from, std::min(range.to, available));
        }
    } else {
        ranges.push_back({ByteSource::Received, from, to});
    }
    // Where each range starts in the bytes behind the selection.
    std::vector<std::int64_t> starts;
    std::int64_t total = 0;
    for (const SourceRange &range : ranges) {
        starts.push_back(total);
        total += range.to - range.from;
    }
    auto read = [this, sourceOf, ranges = std::move(ranges), starts = std::move(starts),
                 ownText](std::int64_t at, std::int64_t end,
                          const std::function<bool(std::string_view)> &visit) {
        const auto after = std::upper_bound(starts.begin(), starts.end(), at);
        for (auto i = static_cast<std::size_t>(after - starts.begin()) - 1;
             i < ranges.size() && starts[i] < end; ++i) {
            const SourceRange &range = ranges[i];
            const std::int64_t a = range.from + std::max<std::int64_t>(0, at - starts[i]);
            const std::int64_t b = range.from + std::min(range.to - range.from, end - starts[i]);
            if (b <= a)
                continue;
            if (ownText) {
                model.readInPieces(a, b, visit);
                continue;
            }
            const std::string_view bytes(sourceOf(range));
            if (!visit(bytes.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a))))
                return;
        }
    };
    return {total, std::move(read)};
}

// A copy that ran out of memory: written to the error log once, and told.
void TrafficView::Impl::copyFailed(const char *procedure) const {
    logError(procedure, appVersion, view->window()->objectName().toStdString(),
             "Not enough memory to copy the selection.", std::string());
    showMessage(view,
                QStringLiteral("There was not enough memory to copy the selection, so nothing was "
                               "copied. Use File > Save... to keep the text in a file, or copy "
                               "a smaller part."),
                QGuiApplication::applicationName(), QMessageBox::Warning);
}

void TrafficView::Impl::offerPrimarySelection() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (selLength == 0 || !clipboard->supportsSelection())
        return;
    if (selLength > kCopyLimit) {
        takeBackPrimarySelection(); // an old selection of ours no longer stands
        return;
    }
    const std::int64_t from = selStart, to = selEnd();
    auto *data = new LazyTextMimeData([this, from, to]() -> QString {
        try {
            return to <= size() ? clipboardText(from, to) : QString();
        } catch (const std::bad_alloc &) {
            logError("txtData_Selection", appVersion, view->window()->objectName().toStdString(),
                     "Not enough memory to hand over the selection.", std::string());
            return QString();
        }
    });
    primary = data;
    clipboard->setMimeData(data, QClipboard::Selection);
}

void TrafficView::Impl::takeBackPrimarySelection() {
    if (primary.isNull())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->mimeData(QClipboard::Selection) == primary.data())
        clipboard->clear(QClipboard::Selection);
    primary.clear();
}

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

TrafficView::~TrafficView() { d->takeBackPrimarySelection(); }

void TrafficView::setReceivedBytes(const std::string *bytes) {
    d->received = bytes;
    d->model.setReceivedBytes(bytes);
}

void TrafficView::setSentBytes(const std::string *bytes) {
    d->sent = bytes;
    d->model.setSentBytes(bytes);
}

std::int64_t TrafficView::appendReceived(std::int64_t rawStart, std::int64_t rawLength,
                                         DisplayFilters filters, QRgb textColor,
                                         QRgb markerColor) {
    return appendBytes(ByteSource::Received, rawStart, rawLength, filters, textColor, markerColor);
}

std::int64_t TrafficView::appendBytes(ByteSource source, std::int64_t rawStart,
                                      std::int64_t rawLength, DisplayFilters filters,
                                      QRgb textColor, QRgb markerColor) {
    return appendBytesInSlices(source, rawStart, rawLength, filters, textColor, markerColor,
                               rawLength);
}

std::int64_t TrafficView::appendBytesInSlices(ByteSource source, std::int64_t rawStart,
                                              std::int64_t rawLength, DisplayFilters filters,
                                              QRgb textColor, QRgb markerColor,
                                              std::int64_t sliceBytes) {
    const std::int64_t added = d->model.appendBytesInSlices(source, rawStart, rawLength, filters,
                                                            d->palette.indexOf(textColor),
                                                            d->palette.indexOf(markerColor), sliceBytes);
    const std::int64_t oldDumped = d->hexDump.byteCount();
    if (source == ByteSource::Received) {
        if (d->receivedFrom < 0)
            d->receivedFrom = rawStart;
        d->receivedTo = std::max(d->receivedTo, rawStart + rawLength);
    }
    d->gained(added, oldDumped);
    return added;
}

std::int64_t TrafficView::appendMore(std::int64_t sliceBytes) {
    const std::int64_t oldDumped = d->hexDump.byteCount();
    const std::int64_t added = d->model.indexMore(sliceBytes);
    d->gained(added, oldDumped);
    return added;
}

bool TrafficView::isAppending() const { return d->model.indexing(); }

std::int64_t TrafficView::appendText(std::string_view text, QRgb color) {
    const std::int64_t oldDumped = d->hexDump.byteCount();
    const std::int64_t before = d->model.length();
    d->model.appendLiteral(text, d->palette.indexOf(color));
    const std::int64_t added = d->model.length() - before;
    d->gained(added, oldDumped);
    return added;
}

bool TrafficView::textEndsAtLineStart() const { return d->model.endsAtLineStart(); }

// The text gained added characters at its end; the hex dump held oldDumped bytes before.
void TrafficView::Impl::gained(std::int64_t added, std::int64_t oldDumped) {
    madeOfPieces = true;
    if (!showsHexDump()) {
        hexDump.setByteCount(dumpedBytes());
        if (added > 0) {
            textChanged();
            announceAppended(view, size() - added, added);
        }
        return;
    }
    // The dump's last line gains the new bytes in place (its columns stay aligned): it is told
    // as replaced, from its start.
    const std::int64_t changedFrom = hexDump.lineStart(hexDump.lineAt(hexDump.length()) - 1);
    const std::string removed = announcedRange(changedFrom, size() - changedFrom);
    hexDump.setByteCount(dumpedBytes());
    if (hexDump.byteCount() != oldDumped) {
        textChanged();
        announceTextChange(view, changedFrom, removed, announcedRange(changedFrom, size() - changedFrom));
    }
}

std::int64_t TrafficView::length() const { return d->size(); }

std::string TrafficView::textRange(std::int64_t start, std::int64_t count) const {
    start = std::clamp<std::int64_t>(start, 0, d->size());
    count = std::clamp<std::int64_t>(count, 0, d->size() - start);
    return d->charsAt(start, start + count);
}

void TrafficView::readRange(std::int64_t from, std::int64_t to,
                            const std::function<bool(std::string_view)> &visit) const {
    d->shown().readInPieces(from, to, visit);
}

std::string TrafficView::text() const { return textRange(0, d->size()); }

void TrafficView::readText(const std::function<bool(std::string_view)> &visit) const {
    d->shown().readInPieces(0, d->size(), visit);
}

void TrafficView::setText(const std::string &text) {
    d->stopCopyForChangedText();
    const std::string oldText = d->announcedRange(0, d->size());
    d->takeBackPrimarySelection();
    d->model.clear();
    d->model.appendLiteral(text, d->defaultColor);
    d->madeOfPieces = false;
    d->receivedFrom = -1;
    d->receivedTo = 0;
    d->hexDump.setByteCount(d->dumpedBytes());
    d->select(0, 0);
    d->wantedColumn = -1;
    d->followEnd = true;
    d->leftColumn = 0;
    d->revealCaret = true;
    d->textChanged();
    announceTextChange(this, 0, oldText, d->showsHexDump() ? d->announcedRange(0, d->size()) : text);
    emit textReplaced();
}

void TrafficView::clear() { setText(std::string()); }

std::int64_t TrafficView::selStart() const { return d->selStart; }

std::int64_t TrafficView::selLength() const { return d->selLength; }

void TrafficView::setSelStart(std::int64_t position, CaretView caretView) {
    d->setSelection(position, 0);
    d->wantedColumn = -1;
    if (caretView == CaretView::Show) {
        d->revealCaret = true;
        d->scheduleRepaint();
    }
}

void TrafficView::setSelLength(std::int64_t count) { d->setSelection(d->selStart, count); }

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

void TrafficView::setDefaultTextColor(QRgb color) {
    d->defaultColor = d->palette.indexOf(color);
    d->hexDump.setColor(d->defaultColor);
}

void TrafficView::setShownAs(ShownAs shownAs) {
    const ViewText *wanted = shownAs == ShownAs::HexDump ? static_cast<const ViewText *>(&d->hexDump)
                                                         : &d->modelText;
    if (wanted == d->shownText)
        return;
    d->stopCopyForChangedText();
    const std::string oldText = d->announcedRange(0, d->size());
    d->takeBackPrimarySelection();
    d->shownText = wanted;
    // Positions mean other characters now: the caret goes to the end, and the view follows it.
    d->select(d->size(), d->size());
    d->wantedColumn = -1;
    d->followEnd = true;
    d->leftColumn = 0;
    d->revealCaret = true;
    d->textChanged();
    announceTextChange(this, 0, oldText, d->announcedRange(0, d->size()));
    emit textReplaced();
}

TrafficView::ShownAs TrafficView::shownAs() const {
    return d->showsHexDump() ? ShownAs::HexDump : ShownAs::Text;
}

QRgb TrafficView::colorAt(std::int64_t position) const {
    if (position < 0 || position >= d->size())
        throw Failure("Position " + std::to_string(position) + " is outside the text of "
                      + std::to_string(d->size()) + " characters.");
    return d->palette.color(d->shown().colorAt(position));
}

std::vector<TrafficView::ColorRun> TrafficView::colorRuns() const {
    std::vector<ColorRun> result;
    d->shown().forEachRun(0, d->size(), [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
        result.push_back({start, count, d->palette.color(color)});
    });
    return result;
}

std::vector<TrafficView::ColorRun> TrafficView::colorRuns(std::int64_t start, std::int64_t count) const {
    std::vector<ColorRun> result;
    d->shown().forEachRun(start, start + std::max<std::int64_t>(count, 0),
                        [&](std::uint8_t color, std::int64_t runStart, std::int64_t runCount) {
                            result.push_back({runStart, runCount, d->palette.color(color)});
                        });
    return result;
}

std::int64_t TrafficView::lineCount() const { return d->shown().lineCount(); }

std::int64_t TrafficView::lineStart(std::int64_t line) const { return d->shown().lineStart(line); }

std::int64_t TrafficView::lineAt(std::int64_t position) const { return d->shown().lineAt(position); }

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

void TrafficView::selectAll() { d->userSelected(0, d->size()); }

void TrafficView::copy() {
    if (d->selLength == 0)
        return;
    d->startCopy(SlicedCopy::Kind::Characters, d->selLength,
                 d->charactersOf(d->selStart, d->selEnd()), "txtData_Copy");
}

void TrafficView::copyAsTags() {
    if (d->selLength == 0)
        return;
    auto [count, read] = d->bytesBehind(d->selStart, d->selEnd());
    d->startCopy(SlicedCopy::Kind::Tags, count, std::move(read), "txtData_CopyAsTags");
}

// A copy of up to kCopyAtOnce characters or bytes is made at once; a larger one a slice of
// kCopySliceTime at a time between turns of the event loop, on this thread, as nothing but this
// thread changes the text; the view shows a wait cursor meanwhile. The clipboard gets the text
// once it is whole. A later copy replaces one under way.
void TrafficView::Impl::startCopy(SlicedCopy::Kind kind, std::int64_t count, SlicedCopy::Read read,
                                  const char *procedure) {
    endCopy();
    copyProcedure = procedure;
    try {
        copying = std::make_unique<SlicedCopy>(kind, count, std::move(read), kCopyLimit);
    } catch (const std::bad_alloc &) {
        copyFailed(procedure);
        return;
    }
    if (count <= kCopyAtOnce) {
        continueCopy(SlicedCopy::Clock::time_point::max());
        return;
    }
    view->viewport()->setCursor(Qt::WaitCursor);
    continueCopy(SlicedCopy::Clock::now() + kCopySliceTime);
}

void TrafficView::Impl::continueCopy(SlicedCopy::Clock::time_point deadline) {
    SlicedCopy::State state = SlicedCopy::State::Working;
    try {
        state = copying->step(deadline);
        if (state == SlicedCopy::State::Done)
            QGuiApplication::clipboard()->setText(copying->take());
    } catch (const std::bad_alloc &) {
        endCopy();
        copyFailed(copyProcedure);
        return;
    }
    if (state == SlicedCopy::State::Working) {
        copySlices.start();
        return;
    }
    endCopy();
    if (state == SlicedCopy::State::TooLarge)
        showMessage(view, tooLargeMessage(), QGuiApplication::applicationName(),
                    QMessageBox::Warning);
}

void TrafficView::Impl::endCopy() {
    if (!copying)
        return;
    copySlices.stop();
    copying.reset();
    view->viewport()->setCursor(Qt::IBeamCursor);
}

// The text was set anew or is shown another way under a copy: the characters it was copying are
// gone, so the copy stops, the clipboard keeps what it had, and the user is told. The message
// waits for the event loop: the change may be halfway through a step of the window's.
void TrafficView::Impl::stopCopyForChangedText() {
    if (!copying)
        return;
    endCopy();
    QTimer::singleShot(0, view, [view = view] {
        showMessage(view,
                    QStringLiteral("The copy was stopped because the window's text changed. "
                                   "Nothing was copied; the clipboard holds what it held before."),
                    QGuiApplication::applicationName(), QMessageBox::Warning);
    });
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
    const std::int64_t firstLine = verticalScrollBar()->value();
    const int top = event->rect().top() / d->lineHeight;
    const int bottom = event->rect().bottom() / d->lineHeight;
    const std::int64_t lines = d->shown().lineCount();
    std::int64_t next = firstLine + top < lines ? d->shown().lineStart(firstLine + top) : 0;
    for (int row = top; row <= bottom && firstLine + row < lines; ++row) {
        const std::int64_t start = next;
        next = firstLine + row + 1 < lines ? d->shown().lineStart(firstLine + row + 1) : d->size();
        d->paintLine(painter, start, next, row * d->lineHeight);
    }
    if (hasFocus()) {
        const QRect cell = d->cellOf(d->caret);
        if (cell.intersects(viewport()->rect()))
            painter.fillRect(QRect(cell.left(), cell.top(), 2, cell.height()), QColor(kDefaultTextColor));
    }
}

void TrafficView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    d->metricsDirty = true;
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

void TrafficView::keyPressEvent(QKeyEvent *event) {
    d->applyMetrics(); // the key may move to a range that changed since the last paint
    const std::int64_t caret = d->caret;
    const std::int64_t line = d->shown().lineAt(caret);
    const std::int64_t column = d->wantedColumn >= 0 ? d->wantedColumn : caret - d->shown().lineStart(line);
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
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, stepRight},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, stepLeft},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine,
         [&] { return line + 1 < d->shown().lineCount() ? d->positionInLine(line + 1, column) : caret; }, true},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
         [&] { return line > 0 ? d->positionInLine(line - 1, column) : caret; }, true},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage,
         [&] { return line + 1 < d->shown().lineCount() ? d->positionInLine(line + rows, column) : d->size(); }, true},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
         [&] { return line > 0 ? d->positionInLine(line - rows, column) : 0; }, true},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
         [&] { return d->shown().lineStart(line); }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, [&] { return d->contentEnd(line); }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         [] { return std::int64_t{0}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, [&] { return d->size(); }},
    };
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)) {
        copyAsTags();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The desktop's other key for a context menu, beside the Menu key that Qt maps itself.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menuEvent);
        event->accept();
        return;
    }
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
    // A word is looked for near the pointer only: a line may be gigabytes long.
    constexpr std::int64_t kWordReach = 4096;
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
