// SPDX-License-Identifier: MIT
#pragma once

#include "core/display_filters.h"
#include "core/traffic_text.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quay {

class Conversation;

// The traffic view: a read-only text whose characters each carry a colour, painted a visible
// line at a time. Most of its text is made from received bytes the view does not own (see
// core/traffic_text.h): a received piece costs its indexes only, and its characters and
// colours are made when they are painted, read or copied. CR LF, a lone CR and a lone LF each
// end a line; a line's end characters belong to the line they end, and lineStart/lineAt count
// them so. The text only grows at the end (appended received bytes) or is replaced whole; the
// selection is set with setSelStart, then setSelLength.
// Appending at the end and reading a range cost time in proportion to the piece or the range,
// never to the whole text; text() and colorRuns() build the whole text and are for small views.
// Colours are 24-bit values 0xRRGGBB; an alpha byte passed in is ignored. The view keeps a palette
// of 256 colours; a colour beyond that is shown and reported as the nearest colour it holds.
// Scroll bars and the view's position follow the text lazily, at the next paint.
// While the view shows the end of the text it follows the end: the text it gains comes into view.
// Once the reader scrolls or moves the caret away, what the text gains moves nothing on screen,
// and back at the end (Ctrl+End, the scroll bar at the bottom) the view follows again. While it
// follows, text that extends the last line moves the horizontal position so that the line's end
// is in view; a reader who scrolled sideways away from it keeps the place. A line of any length
// can be scrolled to its end: the horizontal scroll bar, which counts in int, steps through
// longer lines several columns at a time.
// Long lines can be wrapped at the viewport's width instead (setWrapping): the text, its lines
// (lineStart, lineAt, what is copied, saved and read aloud), the caret and the selection stay
// the same; only the rows they are painted in change, and Up and Down move by rows.
// The reader's caret is drawn while the view has the focus; keys move it (Ctrl+Left and
// Ctrl+Right by the words of view/view_words.h), Shift with them selects, and the selection is
// offered as the X11 primary selection.
// The font is the view's own; a font set on it keeps its family and size but always gets the
// settings the fixed-width columns rely on (fixed pitch, no kerning, no shaping).
class TrafficView : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct ColorRun {
        std::int64_t start;
        std::int64_t length;
        QRgb color; // 0xRRGGBB
        bool operator==(const ColorRun &) const = default;
    };

    explicit TrafficView(QWidget *parent = nullptr);
    ~TrafficView() override;

    // The conversation whose received and sent bytes the pieces are made from: it outlives the
    // view's pieces, and its bytes only grow until the view is cleared.
    void setConversation(const Conversation *conversation);
    // Appends received bytes [rawStart, rawStart + rawLength) as one piece, filtered and
    // coloured as the receive pipeline does it: Hide ANSI Codes, then Hide Character Codes or the
    // CHR markers; without Hide Character Codes the markers take markerColor, everything else
    // textColor. Returns the number of characters added. The selection is left as it was.
    // The pieces of the view's text since it was last emptied are to come from consecutive
    // ranges of the bytes (Copy as Tags gives back the bytes between them too).
    std::int64_t appendReceived(std::int64_t rawStart, std::int64_t rawLength,
                                DisplayFilters filters, QRgb textColor, QRgb markerColor);
    // The same for bytes of either source: sent pieces are shown as received ones are, in the
    // colours given; the hex dump shows none of them.
    std::int64_t appendBytes(ByteSource source, std::int64_t rawStart, std::int64_t rawLength,
                             DisplayFilters filters, QRgb textColor, QRgb markerColor);
    // The same, the piece made in slices (see TrafficText::appendBytesInSlices): about
    // sliceBytes of it now, more with each appendMore, so that a large piece is added between
    // turns of the event loop. Until isAppending() is false the text is the part made so far,
    // and what is appended meanwhile first finishes the piece. Both return the characters added.
    std::int64_t appendBytesInSlices(ByteSource source, std::int64_t rawStart,
                                     std::int64_t rawLength, DisplayFilters filters,
                                     QRgb textColor, QRgb markerColor, std::int64_t sliceBytes);
    std::int64_t appendMore(std::int64_t sliceBytes);
    bool isAppending() const;
    // Appends text of the view's own (a time stamp, a line end) in one colour: it stands for no
    // byte, so Copy as Tags and the hex dump leave it out. Returns the characters added.
    std::int64_t appendText(std::string_view text, QRgb color);
    // Whether the text (not the hex dump) is empty or ends with a line end.
    bool textEndsAtLineStart() const;

    std::int64_t length() const; // characters
    std::string text() const;    // the whole text
    // Replaces the whole text; it takes the default text colour.
    void setText(const std::string &text);
    void clear();

    std::int64_t selStart() const;
    std::int64_t selLength() const;
    // The caret: the selection's moving end, the one that keys and the mouse extend (after
    // Shift+Left it is the selection's start). setSelStart and setSelLength put it at the end.
    std::int64_t caretPosition() const;
    // How setSelStart treats the view: bring the caret into view, or leave the view where it is.
    enum class CaretView { Show, KeepPlace };
    // Empty selection there; past the end means the end.
    void setSelStart(std::int64_t position, CaretView caretView = CaretView::Show);
    void setSelLength(std::int64_t count);   // clipped at the end of the text

    // What the view shows: the text, or a hex dump of the bytes behind it (see
    // core/hex_dump_text.h for its lines): the received bytes since the text was last set, every
    // one of them whatever the filters hide (sent pieces and appended text are not in it), or
    // the set text's own characters when nothing was appended after it. Both are made from the same bytes when they are read; switching costs nothing
    // but a repaint. Everything that reads the view (painting, the selection, Copy, readRange,
    // textRange, lines, accessibility) reads what it shows; a switch puts the caret at the end.
    // appendReceived still returns the characters the text gained.
    enum class ShownAs { Text, HexDump };
    void setShownAs(ShownAs shownAs);
    ShownAs shownAs() const;

    // False suspends painting (the view is being rebuilt) without touching the keyboard focus;
    // the view then shows notice (when there is one) in its middle instead of the text.
    void setDisplayVisible(bool visible, const QString &notice = QString());
    bool isDisplayVisible() const;

    void setDefaultTextColor(QRgb color);
    std::vector<ColorRun> colorRuns() const;   // merged, covering the whole text
    // The runs within [start, start + count), clipped to the text; costs what reading it costs.
    std::vector<ColorRun> colorRuns(std::int64_t start, std::int64_t count) const;
    // The markers within [start, start + count), clipped to it (see TrafficText::forEachMarker):
    // the "CHR(n)" of each byte shown as its marker, or the name of a telnet command (Show Telnet
    // Commands), one for each even where two touch. Text of
    // the view's own, text that merely reads like a marker and the hex dump have none. Costs what
    // reading it costs.
    struct Marker {
        std::int64_t start;
        std::int64_t length;
        bool operator==(const Marker &) const = default;
    };
    std::vector<Marker> markers(std::int64_t start, std::int64_t count) const;

    // Reading the text a piece at a time, for the accessible interface and the context menu.
    // Positions count characters from 0, one character per byte, exactly as the text holds
    // them: a CR LF pair takes two positions. Each call costs time in proportion to what it
    // returns (at most a logarithm of the text's size besides), never to the whole text.
    //
    // The characters [start, start + count), clipped to the text (a negative start counts
    // from 0, a negative count gives nothing).
    std::string textRange(std::int64_t start, std::int64_t count) const;
    // Hands the characters [from, to) (clipped to the text) over in pieces of at most about a
    // mebibyte; stops when visit returns false. Safe on several threads at once while nothing
    // changes the view.
    void readRange(std::int64_t from, std::int64_t to,
                   const std::function<bool(std::string_view)> &visit) const;
    // Line ends + 1; an empty text has one line, and so does the empty line after a final LF.
    std::int64_t lineCount() const;
    // Position of the line's first character; a line outside [0, lineCount()) is clamped.
    // The characters from lineStart(n) to lineStart(n + 1) are line n followed by its line
    // end (CR LF, CR or LF); the last line runs to length() and has no line end.
    std::int64_t lineStart(std::int64_t line) const;
    // The line holding position: its line end belongs to it; length() and beyond give the
    // last line, a negative position the first.
    std::int64_t lineAt(std::int64_t position) const;
    // The line of the viewport's top row and the number of whole rows that fit in it (at least
    // one; the count may run past the last line). Both are what the next paint shows: they
    // bring the scroll position up to date with the text first.
    std::int64_t firstVisibleLine() const;
    std::int64_t visibleLineCount() const;
    // The cell of the character at position in viewport coordinates (a line end takes the cell
    // after its line's text); outside the viewport when it is not shown.
    QRect cellRect(std::int64_t position) const;
    // The position nearest to a point of the viewport, as a click there would place it.
    std::int64_t positionAt(QPoint point) const;

    // Wrapping long lines at the viewport's width, never inside a marker (a marker that would
    // cross the edge starts the next row). Switching keeps the top line in view, and costs the
    // rows near it only, however much text there is.
    void setWrapping(bool wrapping);
    bool isWrapping() const;
    // Scrolls so that position is in view (near the middle when it was not), leaving the caret.
    void scrollToShow(std::int64_t position);

    // Whether the reader follows the end: the view shows the end of the text, and the caret is
    // there with nothing selected and no mouse button held in the view. Only then may an
    // arrival move the caret to the new end.
    bool isFollowing() const;

    void selectAll();
    // Copies the selection to the clipboard as Latin-1 text with LF line ends (CR LF and a lone
    // CR each become one LF); nothing when it is empty. A selection of more than kCopyLimit
    // characters is refused with a message that offers File > Save instead, and so is a copy
    // that runs out of memory (that is logged too). A copy of more than a mebibyte is made in
    // slices between turns of the event loop, with a wait cursor, and the clipboard gets the text
    // once it is whole: it is the selection as it was when the copy began. A text set anew or
    // shown another way meanwhile stops the copy, leaves the clipboard as it was and says so; a
    // later copy replaces one under way. Copy as Tags is made the same way.
    void copy();
    // Copies the bytes behind the selection as send-line text: printable ASCII and Latin-1
    // characters as themselves, every other byte, and a "<" that could start a tag, as its tag.
    // The send line sends that text back as these very bytes. Bytes a filter hides are
    // included: those before each shown character go with it, those after the last shown
    // character go with a selection that reaches the end of the text. Received and sent pieces
    // give their bytes in the order shown; text of the view's own (appendText) gives none. In
    // the hex dump, the bytes whose first hex digit or character the selection holds
    // (HexDumpText::bytesCovered).
    void copyAsTags();
    // The most characters a copy puts on the clipboard (256 Mi, 512 MiB as a QString).
    static constexpr std::int64_t kCopyLimit = std::int64_t{256} << 20;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    // Right click or the Menu key: Copy, Copy as Tags (with a selection) and Select All. In
    // traffic_view_menu.cpp.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

signals:
    // The whole text was set, emptied or switched to be shown another way (not a mere append):
    // positions found in it before mean other characters now.
    void textReplaced();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace quay
