// SPDX-License-Identifier: MIT
#include "view/traffic_view.h"

#include "core/conversation.h"
#include "core/failure.h"
#include "support/arrivals.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace quay {
namespace {

// Bytes shown as they are (Hide Character Codes keeps printable text, CR and LF unchanged),
// appended to a view the way the receive pipeline appends them.
struct ShownBytes {
    // The view is told where bytes lie in this conversation and how many there are, so it needs
    // the conversation set before the first append.
    Conversation conversation;
    explicit ShownBytes(TrafficView &view) { view.setConversation(&conversation); }
    // The one colour is passed for both text and markers, which gives the whole append a single
    // colour.
    void append(TrafficView &view, const std::string &bytes, QRgb color = 0xE0E0E0) {
        // Taken before the arrival, as the size then is where the new bytes begin.
        const auto start = static_cast<std::int64_t>(conversation.receivedBytes().size());
        test::arrive(conversation, bytes);
        view.appendReceived(start, static_cast<std::int64_t>(bytes.size()),
                            {.hideCharCodes = true}, color, color);
    }
};

// One text given as successive appends, with the line count expected after the last of them. The
// name also becomes the last part of the test's name.
struct LineCase {
    const char *name;
    std::vector<std::string> pieces; // appended one after the other
    std::int64_t lines;
};

// GoogleTest finds this overload by argument lookup and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const LineCase &value, std::ostream *out) { *out << value.name; }

class TrafficViewLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(TrafficViewLineTest, CountsLineEnds) {
    TrafficView view;
    ShownBytes shown(view);
    // Each piece is an append of its own, so a CR LF split between two pieces tests what the view
    // remembers from one append to the next.
    for (const std::string &piece : GetParam().pieces)
        shown.append(view, piece);
    EXPECT_EQ(view.lineCount(), GetParam().lines);
}

// The count is the number of line ends plus one, so empty text has one line. "a\r\r\nb" holds a
// lone CR and then a pair, which makes three lines; LF CR is no pair and makes three as well.
// Markers spelled out as text end no line. The names have to be unique and made of letters, digits
// or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, TrafficViewLineTest,
    testing::Values(LineCase{"Empty", {}, 1}, LineCase{"NoLineEnd", {"abc"}, 1},
                    LineCase{"CrLf", {"a\r\nb"}, 2}, LineCase{"LoneCr", {"a\rb"}, 2},
                    LineCase{"LoneLf", {"a\nb"}, 2}, LineCase{"CrCrLf", {"a\r\r\nb"}, 3},
                    LineCase{"LfCr", {"a\n\rb"}, 3}, LineCase{"EndsWithLineEnd", {"a\r\n"}, 2},
                    LineCase{"CrThenLfAppendedLater", {"a\r", "\nb"}, 2},
                    LineCase{"CrThenTextAppendedLater", {"a\r", "b"}, 2},
                    LineCase{"PairsOneByOne", {"\r", "\n", "\r", "\n"}, 3},
                    LineCase{"MarkerWithLineBreak", {"CHR(13)CHR(10)\r\n", "x"}, 2}),
    [](const testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// Line n is the characters from lineStart(n) to lineStart(n + 1), its line end included.
TEST(TrafficViewLines, LineStartsAndTheLineOfEachPosition) {
    TrafficView view;
    // The three line ends sit at 2 and 3, at 6, and at 9. The text is 10 characters long, and a
    // fourth, empty line starts at 10.
    view.setText("ab\r\ncd\ref\n");
    struct Line {
        std::int64_t start;
        std::string text;
    };
    const std::vector<Line> lines{{0, "ab\r\n"}, {4, "cd\r"}, {7, "ef\n"}, {10, ""}};
    ASSERT_EQ(view.lineCount(), 4);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const auto line = static_cast<std::int64_t>(n);
        SCOPED_TRACE("line " + std::to_string(n));
        EXPECT_EQ(view.lineStart(line), lines[n].start);
        // The last line has no successor, so it runs to the end of the text.
        const std::int64_t next = n + 1 < lines.size() ? lines[n + 1].start : view.length();
        EXPECT_EQ(view.textRange(view.lineStart(line), next - view.lineStart(line)), lines[n].text);
        // The body does not run for the empty last line, which is why the position at the text's
        // end is checked after the loop.
        for (std::int64_t at = lines[n].start; at < next; ++at)
            EXPECT_EQ(view.lineAt(at), line) << "at " << at;
    }
    EXPECT_EQ(view.lineAt(view.length()), 3);
    EXPECT_EQ(view.lineAt(view.length() + 5), 3);
    EXPECT_EQ(view.lineAt(-1), 0);
    EXPECT_EQ(view.lineStart(-1), 0);
    EXPECT_EQ(view.lineStart(99), 10);
    EXPECT_EQ(view.textRange(8, 100), "f\n");
    // The start is moved to 0 before the length is applied, so two characters come back although
    // -3 + 2 lies before the text.
    EXPECT_EQ(view.textRange(-3, 2), "ab");
    EXPECT_EQ(view.textRange(2, -1), "");
}

TEST(TrafficViewColors, OutsideTheTextThereAreNoRuns) {
    TrafficView view;
    view.setText("ab");
    // Position 2 is the end of the text, where no character is left to have a colour.
    EXPECT_EQ(view.colorRuns(2, 5), std::vector<TrafficView::ColorRun>{});
    EXPECT_EQ(view.colorRuns(-3, 3), std::vector<TrafficView::ColorRun>{});
    // The range is clipped here, unlike in textRange: two positions from -1 leave just the first
    // character.
    EXPECT_EQ(view.colorRuns(-1, 2), (std::vector<TrafficView::ColorRun>{{0, 1, 0xE0E0E0}}));
}

TEST(TrafficViewColors, ColoursBeyondThePaletteTakeTheNearestHeldColour) {
    TrafficView view;
    ShownBytes shown(view);
    // 256 colour slots: the default colour and 255 blues.
    for (int i = 0; i < 255; ++i)
        shown.append(view, "x", static_cast<QRgb>(i));
    // Single characters were appended, so position i holds colour i. A position without a run
    // makes at() throw instead of reading past the end.
    const auto colorAt = [&](std::int64_t position) { return view.colorRuns(position, 1).at(0).color; };
    EXPECT_EQ(colorAt(254), 254u);
    shown.append(view, "y", 0xDDDDDD); // no slot left: nearest is the default 0xE0E0E0
    EXPECT_EQ(colorAt(255), 0xE0E0E0u);
    shown.append(view, "z", 0x000102); // nearest is the blue 0x000002
    EXPECT_EQ(colorAt(256), 0x000002u);
}

// Counts the pixels of the viewport that differ from the black background.
int inkedPixels(TrafficView &view) {
    // grab() renders the widget at once, even one that was never shown, so no paint event has to
    // be awaited. The mask below drops the alpha byte, which would otherwise make black pixels
    // count as well.
    const QImage image = view.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                ++inked;
    return inked;
}

// A single byte, and whether showing it has to leave any pixel on the background.
struct GlyphCase {
    const char *name;
    char byte;
    bool inked;
};

// Gives GoogleTest's messages the case's name in place of the struct's bytes.
void PrintTo(const GlyphCase &value, std::ostream *out) { *out << value.name; }

class TrafficViewGlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(TrafficViewGlyphTest, PaintsAGlyphOrAPlaceholder) {
    TrafficView view;
    view.resize(200, 100);
    // The byte is the view's whole text, so any ink counted comes from it.
    view.setText(std::string(1, GetParam().byte));
    EXPECT_EQ(inkedPixels(view) > 0, GetParam().inked);
}

// Control bytes, delete, C1 bytes and the soft hyphen usually have no glyph in a font, yet they
// have to leave a mark so that a reader sees a byte is there. The space and the two line ends stay
// blank.
INSTANTIATE_TEST_SUITE_P(
    bytesOf, TrafficViewGlyphTest,
    testing::Values(GlyphCase{"Space", ' ', false}, GlyphCase{"Letter", 'A', true},
                    GlyphCase{"ControlByte", '\x01', true}, GlyphCase{"Delete", '\x7f', true},
                    GlyphCase{"C1Byte", '\x85', true}, GlyphCase{"Latin1Letter", '\xe9', true},
                    GlyphCase{"SoftHyphen", '\xad', true}, GlyphCase{"LineEndCr", '\r', false},
                    GlyphCase{"LineEndLf", '\n', false}),
    [](const testing::TestParamInfo<GlyphCase> &info) { return info.param.name; });

TEST(TrafficViewPainting, PaintsEachCharacterInItsColour) {
    TrafficView view;
    view.resize(200, 100);
    ShownBytes shown(view);
    shown.append(view, "RRRR", 0xFF0000);
    const QImage image = view.viewport()->grab().toImage();
    bool red = false, other = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Background pixels are skipped. Dark shades of red at the smoothed edges of a glyph
            // still count as red, since their green and blue are zero.
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            if (pixel == 0)
                continue;
            (qGreen(pixel) == 0 && qBlue(pixel) == 0 ? red : other) = true;
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(other);
}

TEST(TrafficViewDisplay, SuspendedDisplayPaintsNothingNewAndKeepsFocusAndVisibility) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLineEdit(&window);
    auto *view = new TrafficView(&window);
    ShownBytes shown(*view);
    layout->addWidget(line);
    layout->addWidget(view);
    window.resize(300, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks below depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Run once with the focus in the neighbouring line and once in the view itself, because really
    // hiding a focused widget would make Qt move the focus on.
    for (QWidget *focused : {static_cast<QWidget *>(line), static_cast<QWidget *>(view)}) {
        // Empties the view but not the conversation: in the second round the new bytes start after
        // those of the first.
        view->setText("");
        focused->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == focused; }));
        view->setDisplayVisible(false);
        shown.append(*view, "shown only when the display resumes");
        EXPECT_EQ(inkedPixels(*view), 0);
        // To Qt the widget remains visible; just its painting is suspended.
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->isDisplayVisible());
        EXPECT_EQ(QApplication::focusWidget(), focused);
        view->setDisplayVisible(true);
        // The text that arrived in the meantime appears on resuming, without another append.
        EXPECT_GT(inkedPixels(*view), 0);
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }
}

TEST(TrafficViewClipboard, CopyPutsTheSelectionAsLatin1OnTheClipboard) {
    TrafficView view;
    // The length is given so that the string is exactly these six bytes, the control byte and both
    // high bytes among them.
    view.setText(std::string("ab\xe9\x01\xffz", 6));
    view.setSelStart(1);
    view.setSelLength(4);
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1("b\xe9\x01\xff", 4));

    // A different selection is made first, so the clipboard proves that the key press copied and
    // does not merely still hold the earlier text.
    view.setSelStart(4);
    view.setSelLength(2);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1("\xffz", 2));
}

TEST(TrafficViewSelection, SelectAllSelectsTheWholeText) {
    TrafficView view;
    view.setText("one\r\ntwo");
    // The caret starts inside the text, so selecting everything also has to move the selection's
    // start back to 0.
    view.setSelStart(2);
    view.selectAll();
    EXPECT_EQ(view.selStart(), 0);
    EXPECT_EQ(view.selLength(), view.length());
    // Moving the caret drops the selection, which the key press then has to make anew.
    view.setSelStart(1);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selLength(), view.length());
}

// The columns are counted in advances of one character: whatever font the view is given, and
// whatever font its window passes down, it keeps fixed pitch with no kerning and no shaping.
TEST(TrafficViewFont, AnyFontKeepsTheFixedColumnSettings) {
    QWidget window;
    auto *view = new TrafficView(&window);
    ShownBytes shown(*view);
    auto hasFixedColumns = [](const QFont &font) {
        return font.fixedPitch() && !font.kerning()
            && (font.styleStrategy() & QFont::PreferNoShaping) != 0;
    };
    EXPECT_TRUE(hasFixedColumns(view->font()));
    EXPECT_EQ(view->font().pointSize(), 9);

    // A proportional family with kerning switched on: family and size are taken over, while the
    // column settings are kept.
    QFont wide(QStringLiteral("DejaVu Sans"), 12);
    wide.setKerning(true);
    view->setFont(wide);
    EXPECT_TRUE(hasFixedColumns(view->font()));
    EXPECT_EQ(view->font().family(), wide.family());
    EXPECT_EQ(view->font().pointSize(), 12);

    // This font comes down by Qt's propagation from parent to child and not through a call on the
    // view, so the settings have to hold on that path too.
    window.setFont(QFont(QStringLiteral("DejaVu Serif"), 7));
    EXPECT_TRUE(hasFixedColumns(view->font()));
}

TEST(TrafficViewReadOnly, TheUserCannotChangeTheText) {
    TrafficView view;
    view.setText("keep");
    // With the whole text selected, typing, deleting or pasting in an editable widget would
    // replace it all.
    view.setSelStart(0);
    view.setSelLength(4);
    QTest::keyClicks(&view, "typed");
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.text(), "keep");
}

// Gives its tests a shown view of fixed size, since scroll ranges and visible lines depend on a
// laid-out viewport. If the view is not exposed in time, the fatal failure in SetUp keeps the
// test's body from running.
class TrafficViewScrollTest : public testing::Test {
protected:
    void SetUp() override {
        view.resize(300, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    TrafficView view;
};

TEST_F(TrafficViewScrollTest, FollowsTheCaretToTheLastLineAndBack) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    view.setText(text);
    view.setSelStart(view.length());
    QScrollBar *vertical = view.verticalScrollBar();
    // The maximum has to be above 0 as well, because before the bar is updated value and maximum
    // could both be 0 and the comparison would hold too early.
    ASSERT_TRUE(test::waitUntil([&] { return vertical->maximum() > 0 && vertical->value() == vertical->maximum(); }));
    // The bar counts lines: at its maximum, one page reaches exactly to the last of the 201 lines,
    // the empty one after the final line end.
    EXPECT_EQ(vertical->maximum() + vertical->pageStep(), view.lineCount());

    view.setSelStart(0);
    EXPECT_TRUE(test::waitUntil([&] { return vertical->value() == 0; }));
}

// What a screen reader asks for right after an append: the lines the next paint shows.
TEST_F(TrafficViewScrollTest, VisibleLinesAreThoseTheNextPaintShows) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    view.setText(text);
    view.setSelStart(view.length());
    // Asked without waiting or running the event loop, so the answer cannot rely on a paint having
    // happened.
    const std::int64_t rows = view.visibleLineCount();
    EXPECT_GT(rows, 1);
    EXPECT_LT(rows, 200);
    // The last line sits at the bottom: if 12 rows fit, the first visible of the 201 lines is 189.
    EXPECT_EQ(view.firstVisibleLine(), view.lineCount() - rows);
    view.setSelStart(0);
    EXPECT_EQ(view.firstVisibleLine(), 0);
}

TEST_F(TrafficViewScrollTest, FollowsTheCaretAlongALongLine) {
    view.setText(std::string(1000000, 'a') + "\r\nshort");
    view.setSelStart(1000000);
    QScrollBar *horizontal = view.horizontalScrollBar();
    // The bar counts columns here, so a caret at column 1,000,000 needs a value close to it.
    ASSERT_TRUE(test::waitUntil([&] { return horizontal->value() > 999000; }));
    EXPECT_GT(inkedPixels(view), 0);
    // The caret's new line is short, so the view has to come all the way back to the left.
    view.setSelStart(view.length());
    EXPECT_TRUE(test::waitUntil([&] { return horizontal->value() == 0; }));
}

// A line longer than the int the scroll bar counts in: End, and the scroll bar at its end, show
// the line's last characters in their cells, and arrivals keep the view where it is.
TEST_F(TrafficViewScrollTest, TheEndOfALineOfMoreThanTwoToTheThirtyFirstCharactersIsShown) {
    Conversation conversation;
    constexpr std::size_t kOnes = std::size_t{400} << 20; // "CHR(1)" each: 2.5 G characters
    const std::string_view marker = "THE-END-MARKER";
    std::string spill;
    // The callback writes straight into the conversation's buffer, which spares a second string of
    // 400 MB that the usual arrival would need. It returns the number of bytes it has filled in.
    conversation.receive(
        kOnes + marker.size(),
        [&](char *into, std::size_t count) {
            std::memset(into, '\x01', kOnes);
            std::memcpy(into + kOnes, marker.data(), marker.size());
            return count;
        },
        spill);
    const ByteStore &received = conversation.receivedStore();
    view.setConversation(&conversation);
    view.appendReceived(0, static_cast<std::int64_t>(received.size()), {}, 0xE0E0E0, 0x808080);
    // 419,430,400 markers of six characters and the 14 of the end text make 2,516,582,414, above
    // 2,147,483,648. Without that length the checks below would prove nothing about int overflow.
    ASSERT_GT(view.length(), std::int64_t{1} << 31);
    const std::int64_t last = view.length() - 1;
    // Succeeds if the last character is really on screen, in three steps: its cell lies within the
    // viewport, the position found under that cell is the end of the marker text, and something is
    // painted there. Together they catch geometry, hit testing and painting that disagree.
    auto endShown = [&] {
        const QRect cell = view.cellRect(last);
        if (!view.viewport()->rect().contains(cell))
            return testing::AssertionFailure() << "the last cell is at " << cell.x() << "," << cell.y();
        // Maps the cell back to a position. The marker text has 14 characters, so it starts 13
        // before its last one.
        const std::int64_t under = view.positionAt(cell.topLeft() + QPoint(1, 1));
        if (view.textRange(under - 13, 14) != "THE-END-MARKER")
            return testing::AssertionFailure() << "under the last cell: " << view.textRange(under - 13, 14);
        const QImage image = view.viewport()->grab().toImage().copy(cell);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                    return testing::AssertionSuccess();
        return testing::AssertionFailure() << "nothing painted in the last cell";
    };
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_TRUE(endShown());
    // The caret stands behind the last character, one past the position whose cell is checked.
    EXPECT_EQ(view.selStart(), view.length());

    QTest::keyClick(&view, Qt::Key_Home);
    // The same check has to fail at the line's start, which shows that it can tell the two ends
    // apart.
    EXPECT_FALSE(endShown());
    QScrollBar *horizontal = view.horizontalScrollBar();
    horizontal->setValue(horizontal->maximum()); // the slider dragged to the right end
    EXPECT_TRUE(endShown());
    // One step short of the maximum the last cell is no longer entirely in view, so the maximum is
    // the true end and not somewhere past it.
    horizontal->setValue(horizontal->maximum() - 1);
    EXPECT_FALSE(endShown());
    horizontal->setValue(horizontal->maximum());

    // An arrival leaves the view where it is sideways.
    const std::size_t before = received.size();
    // The position checked was fixed before this arrival, so the final check looks for the same
    // cell and not for the new end of the text.
    test::arrive(conversation, "\r\n");
    view.appendReceived(static_cast<std::int64_t>(before), 2, {}, 0xE0E0E0, 0x808080);
    EXPECT_TRUE(endShown());
}

TEST_F(TrafficViewScrollTest, MouseSelectionIsTheViewsSelection) {
    view.setText("alpha beta\r\ngamma");
    view.setSelStart(0);
    ASSERT_TRUE(test::waitUntil([&] { return view.verticalScrollBar()->value() == 0; }));
    const QFontMetrics metrics(view.font());
    const int advance = metrics.horizontalAdvance(QLatin1Char('M'));
    // A point in the given column and line, a quarter of an advance into the cell. That is left of
    // its middle, so a caret placed there falls before the character and not after it.
    auto cell = [&](int column, int line) {
        return QPoint(2 + column * advance + advance / 4, line * metrics.lineSpacing() + 2);
    };
    QWidget *viewport = view.viewport();

    // Column 7 is the "e" of "beta", so the selection has to reach back to the word's start at 6.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell(7, 0));
    EXPECT_EQ(view.selStart(), 6);
    EXPECT_EQ(view.selLength(), 4); // "beta"

    QTest::mousePress(viewport, Qt::LeftButton, {}, cell(2, 0));
    // Built by hand so that the left button counts as held during the move, which makes it a drag.
    // The button that caused the event is none, as Qt has it for moves.
    QMouseEvent drag(QEvent::MouseMove, cell(3, 1), viewport->mapToGlobal(cell(3, 1)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell(3, 1));
    // The first line takes 12 positions with its CR LF, so the drag ends at 12 + 3 = 15, and 15 -
    // 2 gives the length of 13.
    EXPECT_EQ(view.selStart(), 2);
    EXPECT_EQ(view.selLength(), 13); // "pha beta\r\ngam"
    view.copy();
    // The CR LF counts as two characters in the view and becomes a single LF on the clipboard, so
    // 12 characters are copied.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pha beta\ngam"));
}

} // namespace
} // namespace quay
