// SPDX-License-Identifier: MIT
// The traffic view's state, shared by the files that each handle one of its concerns: the text
// and what it is made of (traffic_view_content.cpp), reading it (traffic_view_reading.cpp),
// painting (traffic_view_paint.cpp), scrolling (traffic_view_scroll.cpp), the selection
// (traffic_view_selection.cpp), the keys and the mouse that move the caret
// (traffic_view_input.cpp), copying (traffic_view_copy.cpp), wrapping long lines into rows
// (traffic_view_wrap.cpp).
#pragma once

#include "core/hex_dump_text.h"
#include "core/traffic_text.h"
#include "core/view_text.h"
#include "view/palette.h"
#include "view/sliced_copy.h"
#include "view/traffic_view.h"
#include "view/wrapped_rows.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QKeyEvent;
class QPainter;

namespace quay {

inline constexpr QRgb kDefaultTextColor = 0xE0E0E0;
inline constexpr QRgb kBackgroundColor = 0x000000;
inline constexpr QRgb kSelectionColor = 0x264F78;
inline constexpr int kTextMargin = 2; // pixels left of the first column
// A copy of at most this many characters (or bytes, for Copy as Tags) is made at once: a few
// milliseconds' work.
inline constexpr std::int64_t kCopyAtOnce = std::int64_t{1} << 20;
// How long one slice of a larger copy works before the event loop has its turn.
inline constexpr std::chrono::milliseconds kCopySliceTime{4};

// Scroll bars count in int: lines or columns beyond INT_MAX cannot be scrolled to.
inline int clampToInt(std::int64_t value) {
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

struct TrafficView::Impl {
    explicit Impl(TrafficView *view);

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
    std::int64_t dumpedBytes() const;
    void readDumped(std::int64_t from, std::int64_t to, std::string &out) const;
    const ByteStore *received = nullptr;
    const ByteStore *sent = nullptr;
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
    // While following the end, the horizontal position also keeps the end of the last line in
    // view; false once the reader scrolls sideways away from it.
    bool followSideways = true;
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

    void scheduleRepaint();
    void textChanged();

    // The selection from anchor to caret (either may come first).
    void select(std::int64_t from, std::int64_t to);
    void setSelection(std::int64_t start, std::int64_t length);

    // What went at start, for assistive technology (when it listens), as far as it is told.
    std::string announcedRange(std::int64_t start, std::int64_t count) const;

    // A selection the user made: assistive technology follows it, and it becomes the primary
    // selection.
    void userSelected(std::int64_t from, std::int64_t to);

    // The primary selection this view offers (the clipboard owns it).
    QPointer<QMimeData> primary;
    void offerPrimarySelection();
    void takeBackPrimarySelection();
    QString clipboardText(std::int64_t from, std::int64_t to) const;
    void gained(std::int64_t added, std::int64_t oldDumped);

    // The copy being made, a job that ends in copyEnded (see startCopy).
    SlicedCopy *copying = nullptr;
    const char *copyProcedure = ""; // logged when the copy runs out of memory
    SlicedCopy::Read charactersOf(std::int64_t from, std::int64_t to) const;
    std::pair<std::int64_t, SlicedCopy::Read> bytesBehind(std::int64_t from, std::int64_t to) const;
    void startCopy(SlicedCopy::Kind kind, std::int64_t count, SlicedCopy::Read read,
                   const char *procedure, std::optional<TelnetFrame> telnet = std::nullopt);
    void copyEnded(SlicedCopy &copy);
    void endCopy();
    void stopCopyForChangedText();
    void copyFailed(const char *procedure) const;

    // The reader moved the caret: the view shows it.
    void moveCaret(std::int64_t to, bool extend);
    // Copy, Copy as Tags, Select All and the context menu from the keyboard: whether the key
    // was one of them (it was then run).
    bool runCommandKey(QKeyEvent *event);

    std::string charsAt(std::int64_t from, std::int64_t to) const;

    // End of the line's characters, before its line end.
    std::int64_t contentEnd(std::int64_t line) const;

    // Rows, what the view stacks from top to bottom: a line each, or while wrapping the rows
    // the lines are cut into (traffic_view_wrap.cpp). A row is named by its first position.
    bool wrapping = false;
    WrappedRows wrapped;
    std::int64_t wrapTop = 0; // the top row while wrapping; the scroll bar only estimates it
    int wrapScrollValue = 0;  // the vertical scroll bar's value as the view last set it
    void setUpWrapping();
    int wrapColumns() const;
    std::int64_t rowStartOf(std::int64_t position) const;
    std::optional<std::int64_t> rowAfter(std::int64_t row) const;
    std::optional<std::int64_t> rowBefore(std::int64_t row) const;
    // Where the row's characters end: the next row's start, or its line's end before the line
    // end characters.
    std::int64_t rowContentEnd(std::int64_t row) const;
    std::int64_t topRow() const;
    // The row count rows below row (above when negative), or the last (first) one.
    std::int64_t rowsFrom(std::int64_t row, std::int64_t count) const;
    // Rows from the row from down to the row to (negative when it is above), counted as far as
    // limit rows: beyond, limit + 1 (or its negative).
    std::int64_t rowDistance(std::int64_t from, std::int64_t to, std::int64_t limit) const;
    // The position in row at column, or the row's end when it is shorter (the last character's
    // place in a row that its line goes on after).
    std::int64_t positionInRow(std::int64_t row, std::int64_t column) const;
    // The top row while wrapping that shows the last row at the bottom.
    std::int64_t wrappedEndTop() const;
    void applyWrappedMetrics();
    void showWrappedPosition();
    // The reader moved the vertical scroll bar to value while wrapping.
    void wrappedScrollMoved(int value);
    // Scrolls so that the position's row is in view, near the middle when it was not.
    void scrollRowIntoView(std::int64_t position);

    void updateFontMetrics();

    int visibleLines() const;
    int visibleColumns() const;

    void showLeftColumn();
    // Moves the horizontal position so that position's column is in view.
    void revealColumnOf(std::int64_t position);
    // Whether the end of the last line is in view sideways.
    bool lastLineEndInView() const;
    void applyLineMetrics();

    // Scroll bar ranges, and the scroll position that follows the end or shows the caret,
    // brought up to date once before a paint rather than at every change of the text.
    // Returns whether the scroll position changed.
    bool applyMetrics();

    // The caret's cell in viewport coordinates (a line end's caret stands after the line's text).
    QRect cellOf(std::int64_t position) const;

    // Text position under a point of the viewport.
    std::int64_t positionAt(QPoint point) const;

    // Paints the part of a row that is in view; start and next are where it and the row after
    // it begin. The characters and colours are made for the visible columns only.
    void paintLine(QPainter &painter, std::int64_t start, std::int64_t next, int y) const;
};

} // namespace quay
