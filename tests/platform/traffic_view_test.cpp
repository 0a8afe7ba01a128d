// SPDX-License-Identifier: MIT
#include "platform/traffic_view.h"

#include "core/color_run_fold.h"
#include "core/failure.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quay {
namespace {

using Runs = std::vector<TrafficView::ColorRun>;

// The plain model the view must agree with: one colour per character.
struct ReferenceView {
    std::string text;
    // Runs parallel to text: one entry per byte, so each change to text must change this by the
    // same count at the same place.
    std::vector<QRgb> colors;
    // Start and length keep 0 <= selStart and selStart + selLength <= size(). The setters clamp to
    // hold this, and the edits below index with the values unchecked.
    std::int64_t selStart = 0;
    std::int64_t selLength = 0;
    QRgb defaultColor = 0xE0E0E0;

    std::int64_t size() const { return static_cast<std::int64_t>(text.size()); }

    // Gives every character the current default colour, whereas setSelText() takes the colour of
    // its neighbour.
    void setText(const std::string &value) {
        text = value;
        colors.assign(value.size(), defaultColor);
        selStart = selLength = 0;
    }
    // Moving the start drops the selection, so a caller sets the start first and the length
    // second; the other way round the length is lost.
    void setSelStart(std::int64_t position) {
        selStart = std::clamp<std::int64_t>(position, 0, size());
        selLength = 0;
    }
    void setSelLength(std::int64_t count) {
        // Cuts the length to what is left of the text: with 10 characters and a start of 7, a
        // length of 5 becomes 3. Negative lengths become 0.
        selLength = std::clamp<std::int64_t>(count, 0, size() - selStart);
    }
    void setSelColor(QRgb color) {
        // The alpha byte is masked off, so colours compare equal whether or not they came with
        // one. The selection stays as it was, and an empty one colours nothing.
        std::fill_n(colors.begin() + selStart, selLength, color & 0xFFFFFF);
    }
    void setSelText(const std::string &value) {
        // New text takes the colour of the character before the selection, or the default at the
        // very start. It is read before the erase below shifts the entries.
        const QRgb color = selStart > 0 ? colors[selStart - 1] : defaultColor;
        text.replace(selStart, selLength, value);
        colors.erase(colors.begin() + selStart, colors.begin() + selStart + selLength);
        colors.insert(colors.begin() + selStart, value.size(), color);
        // The caret ends up behind the inserted text, so repeated calls append in order.
        selStart += static_cast<std::int64_t>(value.size());
        selLength = 0;
    }

    Runs runs() const { return test::colorRunsOf<TrafficView::ColorRun>(colors); }
    std::int64_t lineCount() const {
        std::int64_t ends = 0;
        // A CR with an LF behind it is left to the LF, so the pair counts once. In "a\r\r\nb" the
        // first CR and the LF count, which makes 2 ends and 3 lines. Empty text is one line.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++ends;
        return ends + 1;
    }
    // Where each line starts: after every LF, and after every CR not followed by an LF.
    std::vector<std::int64_t> lineStarts() const {
        // Begins with 0 for the first line and adds one entry per line end, so its size equals
        // lineCount(). A text that ends with a line end has a last, empty line starting at size().
        std::vector<std::int64_t> starts{0};
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                starts.push_back(static_cast<std::int64_t>(i) + 1);
        return starts;
    }
};

// Drives the view and the reference with the same operations and compares them after each.
class TrafficViewModelTest : public testing::Test {
protected:
    // The fixed seed makes a failure repeat at the same step number. Each pick() advances the
    // generator, so adding or removing one call changes all the steps after it.
    std::mt19937 random{20150511};
    TrafficView view;
    ReferenceView reference;

    // Both bounds can be drawn, and low must not exceed high.
    std::int64_t pick(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    }
    QRgb pickColor() {
        // Eighty colours, some with an alpha byte that must be ignored.
        const QRgb color = 0x101010u * static_cast<QRgb>(pick(0, 15)) + static_cast<QRgb>(pick(0, 4));
        return pick(0, 3) == 0 ? (color | 0xFF000000u) : color;
    }
    std::string pickText(std::int64_t maxLength) {
        // CR and LF fill 4 of the 17 places, so line ends, and pairs split between two pieces,
        // come up often. The other bytes cover ordinary text, control bytes and the upper half of
        // Latin-1.
        static const char alphabet[] = "\r\n\r\nabcCHR(7)\x01\x7f\xe9\xff";
        std::string result(static_cast<std::size_t>(pick(0, maxLength)), ' ');
        for (char &c : result)
            c = alphabet[pick(0, sizeof alphabet - 2)];
        // The index above stops at sizeof minus 2 because sizeof counts the closing NUL, which
        // must not be drawn.
        return result;
    }

    void setSelStart(std::int64_t p) { view.setSelStart(p), reference.setSelStart(p); }
    void setSelLength(std::int64_t n) { view.setSelLength(n), reference.setSelLength(n); }
    void setSelColor(QRgb c) { view.setSelColor(c), reference.setSelColor(c); }
    void setSelText(const std::string &t) { view.setSelText(t), reference.setSelText(t); }
    // Start, length, colour: the order matters because setting the start clears the length. The
    // range stays selected afterwards, so the append steps move the caret back to the end
    // themselves.
    void colorRange(std::int64_t start, std::int64_t count, QRgb color) {
        setSelStart(start);
        setSelLength(count);
        setSelColor(color);
    }

    // What the receive pipeline does with one piece: append, colour it, colour its markers
    // left to right, caret at the end.
    void appendLikePipeline() {
        // The size before the append is where the new piece will begin, and the colouring below
        // starts from it.
        const std::int64_t shown = reference.size();
        const std::string piece = pickText(pick(0, 4) == 0 ? 2000 : 60);
        setSelStart(reference.size());
        setSelText(piece);
        // Inserted text takes on the colour of the character before it, which may be a grey marker
        // at the end of the previous piece, so the whole piece is first set to the normal colour.
        colorRange(shown, static_cast<std::int64_t>(piece.size()), 0xE0E0E0);
        for (std::int64_t at = shown; at < reference.size();) {
            const std::int64_t start = at + pick(0, 8);
            // At least 1, so the loop moves forward on each pass. A range reaching past the end is
            // cut by the selection, and one that starts past it colours nothing.
            const std::int64_t count = pick(1, 9);
            colorRange(start, count, 0x808080);
            at = start + count;
        }
        setSelStart(reference.size());
    }

    void randomStep() {
        const std::int64_t size = reference.size();
        switch (pick(0, 9)) {
        case 0:
        case 1:
            appendLikePipeline();
            break;
        case 2: // colour near the end
            // On a short text the start can come out negative; both sides then have to clamp it to
            // 0.
            colorRange(size - pick(0, 40), pick(0, 40), pickColor());
            break;
        case 3: // colour anywhere, sometimes past the end or with negative values
            colorRange(pick(-2, size + 2), pick(-2, 300), pickColor());
            break;
        case 4: // replace a selection in the middle
            setSelStart(pick(0, size));
            setSelLength(pick(0, 30));
            setSelText(pickText(30));
            break;
        case 5: // delete a range
            setSelStart(pick(0, size));
            setSelLength(pick(1, 400));
            setSelText("");
            break;
        case 6: // insert into the middle
            setSelStart(pick(0, size));
            setSelText(pickText(10));
            break;
        case 7: // replace everything, or start afresh when the text has grown large
            // Happens once in 31 draws, or whenever the text is over 30000 characters. The limit
            // also bounds the work of comparing the whole text after each step.
            if (pick(0, 30) == 0 || size > 30000) {
                const std::string text = pickText(3000);
                view.setText(text);
                reference.setText(text);
            }
            break;
        case 8:
            if (pick(0, 5) == 0) {
                const QRgb color = pickColor();
                view.setDefaultTextColor(color);
                // A new default recolours nothing already there; it shows in later text put at
                // position 0 or set as a whole. The view is given the colour with its alpha byte,
                // and the reference stores it without.
                reference.defaultColor = color & 0xFFFFFF;
            }
            break;
        case 9: // a caret past the end means the end
            // The clamped start is the end of the text, where no length can remain, so the step
            // amounts to an append.
            setSelStart(size + pick(1, 5));
            setSelLength(pick(0, 5));
            setSelText(pickText(5));
            break;
        }
    }
};

TEST_F(TrafficViewModelTest, RandomOperationsMatchThePlainReference) {
    for (int step = 0; step < 4000; ++step) {
        randomStep();
        // Names the step in each failure message below; with the fixed seed it leads back to the
        // same operation.
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_EQ(view.text(), reference.text);
        ASSERT_EQ(view.length(), reference.size());
        ASSERT_EQ(view.colorRuns(), reference.runs());
        ASSERT_EQ(view.lineCount(), reference.lineCount());
        ASSERT_EQ(view.selStart(), reference.selStart);
        ASSERT_EQ(view.selLength(), reference.selLength);
        // An empty text has no position to draw: pick(0, -1) would break the rule that low must
        // not exceed high.
        if (reference.size() > 0) {
            const std::int64_t at = pick(0, reference.size() - 1);
            ASSERT_EQ(view.colorAt(at), reference.colors[at]) << "at " << at;
        }
        // lineStarts() scans the whole text and builds a list, so the line queries are compared on
        // every twentieth step.
        if (step % 20 == 0) {
            const std::vector<std::int64_t> starts = reference.lineStarts();
            const std::int64_t at = pick(-2, reference.size() + 2);
            const std::int64_t count = pick(-2, 50);
            // The start is clamped first and the count applies from there: at -2 with a count of 5
            // gives the first five characters, not three. substr() cuts the far end by itself.
            const std::int64_t from = std::clamp<std::int64_t>(at, 0, reference.size());
            ASSERT_EQ(view.textRange(at, count),
                      reference.text.substr(from, std::clamp<std::int64_t>(count, 0, 50)))
                << "at " << at << " count " << count;
            const auto line = std::upper_bound(starts.begin(), starts.end(), from) - starts.begin() - 1;
            ASSERT_EQ(view.lineAt(at), line) << "at " << at;
            ASSERT_EQ(view.lineStart(line), starts[line]);
        }
    }
}

// The pipeline's colouring on a text long enough for thousands of run entries: ranges inside the
// open last run, side by side (merging up to an entry's limit and past it) or apart, across entry
// checkpoints and buffer growth, now and then up to the very end or in a third colour.
TEST_F(TrafficViewModelTest, PipelineColouringOfALongTextMatchesThePlainReference) {
    for (int piece = 0; piece < 150; ++piece) {
        const std::int64_t shown = reference.size();
        setSelStart(shown);
        setSelText(pickText(6000));
        colorRange(shown, reference.size() - shown, 0xE0E0E0);
        for (std::int64_t at = shown; at < reference.size();) {
            // Half of the ranges begin exactly where the last one ended, so equal colours must
            // merge. The others leave a gap of up to 300 characters.
            const std::int64_t start = at + (pick(0, 1) == 0 ? 0 : pick(0, 300));
            // One range in five is 200 to 700 long, the rest 1 to 12, so single runs both stay
            // short and grow large.
            const std::int64_t count = pick(0, 4) == 0 ? pick(200, 700) : pick(1, 12);
            const std::int64_t color = pick(0, 30);
            // Of 31 draws one gives red, one the normal colour, which leaves the piece as it was,
            // and 29 the marker grey. Neighbouring ranges therefore mostly share a colour.
            colorRange(start, count, color == 0 ? 0xFF0000 : color == 1 ? 0xE0E0E0 : 0x808080);
            at = start + count;
        }
        setSelStart(reference.size());
        SCOPED_TRACE("piece " + std::to_string(piece));
        ASSERT_EQ(view.colorRuns(), reference.runs());
        // Single lookups are checked as well as the full list, since finding the run of one
        // position in a long text is a task of its own.
        for (int probe = 0; probe < 20 && reference.size() > 0; ++probe) {
            const std::int64_t at = pick(0, reference.size() - 1);
            ASSERT_EQ(view.colorAt(at), reference.colors[at]) << "at " << at;
        }
    }
}

TEST_F(TrafficViewModelTest, LongRunsSplitAndMergeBackExactly) {
    const std::string text(100000, 'a');
    // One colour over the whole text, so everything starts as a single run of 100000.
    view.setText(text);
    reference.setText(text);
    // Colour every other block of 300 near the start, then undo it from the far end backwards,
    // so that the runs are split, rebuilt and merged again in the middle of the text.
    for (std::int64_t at = 0; at < 30000; at += 600)
        colorRange(at, 300, 0x808080);
    ASSERT_EQ(view.colorRuns(), reference.runs());
    // 29400 is the last start the first loop used, 49 times 600, so this undoes the same 50 blocks
    // in reverse.
    for (std::int64_t at = 29400; at >= 0; at -= 600)
        colorRange(at, 300, 0xE0E0E0);
    // Compared with a written-out value and not the reference: exactly one run must remain, with
    // no leftover splits of equal colour.
    EXPECT_EQ(view.colorRuns(), (Runs{{0, 100000, 0xE0E0E0}}));
}

struct LineCase {
    const char *name;
    std::vector<std::string> pieces; // appended one after the other
    std::int64_t lines;
};

// GoogleTest finds this by argument lookup, so it must stand in the namespace of LineCase. Without
// it, failures would print the parameter as raw bytes.
void PrintTo(const LineCase &value, std::ostream *out) { *out << value.name; }

class TrafficViewLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(TrafficViewLineTest, CountsLineEnds) {
    TrafficView view;
    for (const std::string &piece : GetParam().pieces) {
        // Each piece goes in at the end in a step of its own, so a CR and its LF can arrive
        // separately: "a\r" makes 2 lines, and adding "\nb" must leave it at 2.
        view.setSelStart(view.length());
        view.setSelText(piece);
    }
    EXPECT_EQ(view.lineCount(), GetParam().lines);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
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

TEST(TrafficViewLines, InsertingBetweenCrAndLfSplitsThePairAndDeletingJoinsIt) {
    TrafficView view;
    view.setText("a\r\nb");
    // Position 2 lies between the CR and the LF. With the x there, each of them ends a line of its
    // own, giving 3 lines; taking it out makes them one line end again.
    view.setSelStart(2);
    view.setSelText("x");
    EXPECT_EQ(view.text(), "a\rx\nb");
    EXPECT_EQ(view.lineCount(), 3);
    view.setSelStart(2);
    view.setSelLength(1);
    view.setSelText("");
    EXPECT_EQ(view.lineCount(), 2);
}

// Line n is the characters from lineStart(n) to lineStart(n + 1), its line end included.
TEST(TrafficViewLines, LineStartsAndTheLineOfEachPosition) {
    TrafficView view;
    // Ten characters with line ends of all three kinds. The last LF is at position 9, so a fourth,
    // empty line starts at 10, which is also the length.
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
        // The last line has no following start, so the length of the text closes it.
        const std::int64_t next = n + 1 < lines.size() ? lines[n + 1].start : view.length();
        EXPECT_EQ(view.textRange(view.lineStart(line), next - view.lineStart(line)), lines[n].text);
        for (std::int64_t at = lines[n].start; at < next; ++at)
            EXPECT_EQ(view.lineAt(at), line) << "at " << at;
    }
    // The empty last line gives the inner loop nothing to test, so the end position is checked
    // here. Positions and line numbers outside the text are clamped to the nearest valid one, not
    // refused.
    EXPECT_EQ(view.lineAt(view.length()), 3);
    EXPECT_EQ(view.lineAt(view.length() + 5), 3);
    EXPECT_EQ(view.lineAt(-1), 0);
    EXPECT_EQ(view.lineStart(-1), 0);
    EXPECT_EQ(view.lineStart(99), 10);
    EXPECT_EQ(view.textRange(8, 100), "f\n");
    EXPECT_EQ(view.textRange(-3, 2), "ab");
    EXPECT_EQ(view.textRange(2, -1), "");
}

TEST(TrafficViewColors, ColorAtOutsideTheTextIsAnError) {
    TrafficView view;
    view.setText("ab");
    // Position 2 is just behind the last character. Unlike lineAt() and textRange(), colorAt()
    // does not clamp: there is no colour to give for such a position.
    EXPECT_THROW(view.colorAt(2), Failure);
    EXPECT_THROW(view.colorAt(-1), Failure);
}

TEST(TrafficViewColors, ColoursBeyondThePaletteTakeTheNearestHeldColour) {
    TrafficView view;
    view.setText(std::string(300, 'x'));
    // 256 colour slots: the default colour and 255 blues.
    for (int i = 0; i < 255; ++i) {
        // Characters 0 to 254 get the blues 0x000000 to 0x0000FE, one each, while the rest keep
        // the default. All 256 slots are then in use.
        view.setSelStart(i);
        view.setSelLength(1);
        view.setSelColor(static_cast<QRgb>(i));
    }
    EXPECT_EQ(view.colorAt(254), 254u);
    view.setSelStart(299);
    view.setSelLength(1);
    view.setSelColor(0xDDDDDD); // no slot left: nearest is the default 0xE0E0E0
    EXPECT_EQ(view.colorAt(299), 0xE0E0E0u);
    // The same character is still selected, since colouring does not change the selection. The
    // colour asked for differs from the held 0x000002 by a single step of green.
    view.setSelColor(0x000102); // nearest is the blue 0x000002
    EXPECT_EQ(view.colorAt(299), 0x000002u);
}

// Counts the pixels of the viewport that differ from the black background.
int inkedPixels(TrafficView &view) {
    // grab() paints the viewport into an image there and then, so no event loop has to run and the
    // view need not be on screen.
    const QImage image = view.viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                ++inked;
    return inked;
}

struct GlyphCase {
    const char *name;
    char byte;
    // Whether painting this one byte must leave any pixel that is not black.
    bool inked;
};

void PrintTo(const GlyphCase &value, std::ostream *out) { *out << value.name; }

class TrafficViewGlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(TrafficViewGlyphTest, PaintsAGlyphOrAPlaceholder) {
    TrafficView view;
    view.resize(200, 100);
    view.setText(std::string(1, GetParam().byte));
    // Compares two truths, so a byte that should stay blank fails when it paints something, just
    // as a letter fails when it paints nothing.
    EXPECT_EQ(inkedPixels(view) > 0, GetParam().inked);
}

// Bytes without a shape of their own, such as 0x01, DEL, 0x85 and the soft hyphen, must still
// leave a mark so that the user sees they were received. The space and the line ends stay blank.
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
    view.setText("RRRR");
    view.setSelStart(0);
    view.setSelLength(4);
    view.setSelColor(0xFF0000);
    // Moves the caret and so clears the selection; otherwise selection colours could be painted
    // over the red.
    view.setSelStart(4);
    const QImage image = view.viewport()->grab().toImage();
    bool red = false, other = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Smoothed glyph edges are darker shades of red, so the test asks for green and blue
            // of zero and not for the exact colour.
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
    // The window becomes the parent of the layout and both widgets and deletes them when it goes
    // out of scope.
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLineEdit(&window);
    auto *view = new TrafficView(&window);
    layout->addWidget(line);
    layout->addWidget(view);
    window.resize(300, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus belongs to the active window, so the focus checks below would mean nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Runs once with the focus elsewhere and once on the view itself, since switching the display
    // must neither take the focus away nor draw it in.
    for (QWidget *focused : {static_cast<QWidget *>(line), static_cast<QWidget *>(view)}) {
        view->setText("");
        focused->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == focused; }));
        view->setDisplayVisible(false);
        view->setSelStart(view->length());
        view->setSelText("shown only when the display resumes");
        // The text is already stored, yet a paint forced now must come out black. Suspending is
        // not hiding: a hidden widget would lose the focus and change the layout.
        EXPECT_EQ(inkedPixels(*view), 0);
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->isDisplayVisible());
        EXPECT_EQ(QApplication::focusWidget(), focused);
        view->setDisplayVisible(true);
        EXPECT_GT(inkedPixels(*view), 0);
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }
}

TEST(TrafficViewClipboard, CopyPutsTheSelectionAsLatin1OnTheClipboard) {
    TrafficView view;
    // Six bytes, with the length given. The selection from 1 to 4 covers b, 0xE9, 0x01 and 0xFF,
    // and each byte must become the one character with the same number.
    view.setText(std::string("ab\xe9\x01\xffz", 6));
    view.setSelStart(1);
    view.setSelLength(4);
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1("b\xe9\x01\xff", 4));

    // A different selection, so the shortcut cannot pass on what copy() left on the clipboard.
    view.setSelStart(4);
    view.setSelLength(2);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1("\xffz", 2));
}

TEST(TrafficViewSelection, SelectAllSelectsTheWholeText) {
    TrafficView view;
    view.setText("one\r\ntwo");
    view.setSelStart(2);
    view.selectAll();
    EXPECT_EQ(view.selStart(), 0);
    EXPECT_EQ(view.selLength(), view.length());
    // Clears the selection first, so the keyboard shortcut has to make it anew.
    view.setSelStart(1);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selLength(), view.length());
}

// The columns are counted in advances of one character: whatever font the view is given, and
// whatever font its window passes down, it keeps fixed pitch with no kerning and no shaping.
TEST(TrafficViewFont, AnyFontKeepsTheFixedColumnSettings) {
    QWidget window;
    auto *view = new TrafficView(&window);
    auto hasFixedColumns = [](const QFont &font) {
        return font.fixedPitch() && !font.kerning()
            && (font.styleStrategy() & QFont::PreferNoShaping) != 0;
    };
    EXPECT_TRUE(hasFixedColumns(view->font()));
    EXPECT_EQ(view->font().pointSize(), 9);

    // A proportional font with kerning switched on. The view may take over family and size but has
    // to put its own column settings back on top.
    QFont wide(QStringLiteral("DejaVu Sans"), 12);
    wide.setKerning(true);
    view->setFont(wide);
    EXPECT_TRUE(hasFixedColumns(view->font()));
    EXPECT_EQ(view->font().family(), wide.family());
    EXPECT_EQ(view->font().pointSize(), 12);

    // Reaches the view by inheritance from its parent, not through setFont(). Just the column
    // settings are checked, not which family wins.
    window.setFont(QFont(QStringLiteral("DejaVu Serif"), 7));
    EXPECT_TRUE(hasFixedColumns(view->font()));
}

TEST(TrafficViewReadOnly, TheUserCannotChangeTheText) {
    TrafficView view;
    view.setText("keep");
    // With the whole text selected, typing, deleting or pasting would replace all of it if any of
    // them got through.
    view.setSelStart(0);
    view.setSelLength(4);
    QTest::keyClicks(&view, "typed");
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.text(), "keep");
}

class TrafficViewScrollTest : public testing::Test {
protected:
    void SetUp() override {
        view.resize(300, 200);
        // Scroll ranges and the number of visible rows depend on the real size of the viewport, so
        // the view is shown and exposed first. A failed ASSERT here keeps the test body from
        // running.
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
    ASSERT_TRUE(test::waitUntil([&] { return vertical->maximum() > 0 && vertical->value() == vertical->maximum(); }));
    // The bar counts in lines and a page is the rows that fit. The 200 line ends make 201 lines,
    // so at the maximum the last, empty line is the bottom row.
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
    const std::int64_t rows = view.visibleLineCount();
    EXPECT_GT(rows, 1);
    EXPECT_LT(rows, 200);
    // Asked without waiting or letting events run, so the view must take the new caret into
    // account at once and not just at its next paint.
    EXPECT_EQ(view.firstVisibleLine(), view.lineCount() - rows);
    view.setSelStart(0);
    EXPECT_EQ(view.firstVisibleLine(), 0);
}

TEST_F(TrafficViewScrollTest, FollowsTheCaretAlongALongLine) {
    view.setText(std::string(1000000, 'a') + "\r\nshort");
    // The caret stands at the end of the long line, just before its CR. The bar counts in columns,
    // so it must come close to a million.
    view.setSelStart(1000000);
    QScrollBar *horizontal = view.horizontalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return horizontal->value() > 999000; }));
    // Even that far to the right, glyphs must still land inside the viewport.
    EXPECT_GT(inkedPixels(view), 0);
    view.setSelStart(view.length());
    EXPECT_TRUE(test::waitUntil([&] { return horizontal->value() == 0; }));
}

TEST_F(TrafficViewScrollTest, MouseSelectionIsTheViewsSelection) {
    view.setText("alpha beta\r\ngamma");
    view.setSelStart(0);
    ASSERT_TRUE(test::waitUntil([&] { return view.verticalScrollBar()->value() == 0; }));
    const QFontMetrics metrics(view.font());
    const int advance = metrics.horizontalAdvance(QLatin1Char('M'));
    auto cell = [&](int column, int line) {
        // Two pixels of left margin, then a quarter of the way into the cell, so a press counts as
        // the position before that column and not the one behind it.
        return QPoint(2 + column * advance + advance / 4, line * metrics.lineSpacing() + 2);
    };
    QWidget *viewport = view.viewport();

    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell(7, 0));
    // Column 7 is the e of "beta", which covers 6 to 9, so the double click selects 4 characters
    // from 6.
    EXPECT_EQ(view.selStart(), 6);
    EXPECT_EQ(view.selLength(), 4); // "beta"

    QTest::mousePress(viewport, Qt::LeftButton, {}, cell(2, 0));
    // Built by hand so that it says the left button is held: a move has no button of its own, and
    // the held state is what makes it a drag.
    QMouseEvent drag(QEvent::MouseMove, cell(3, 1), viewport->mapToGlobal(cell(3, 1)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell(3, 1));
    EXPECT_EQ(view.selStart(), 2);
    // The second line starts at 12, after 10 characters and the CR LF, so column 3 is position 15.
    // From 2 to 15 makes 13, the line end included.
    EXPECT_EQ(view.selLength(), 13); // "pha beta\r\ngam"
    view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pha beta\r\ngam"));
}

} // namespace
} // namespace quay
