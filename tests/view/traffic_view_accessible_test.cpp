// SPDX-License-Identifier: MIT
#include "view/traffic_view_accessible.h"

#include "core/conversation.h"
#include "support/arrivals.h"
#include "view/traffic_view.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quay {
namespace {

// Checks what a screen reader gets from a traffic view through Qt's accessibility interfaces: role
// and name, text by offset, caret and selection, screen rectangles, and change events. Most steps
// go through the text interface fetched here, which is null when Qt has no accessible object for
// the view. Text comes in either directly or as bytes that arrive in a conversation and are then
// appended; in both cases offsets count the characters shown, not the bytes. The rectangle tests
// show the view and wait for its exposure first, because they compare global screen coordinates.
QAccessibleTextInterface *textOf(TrafficView &view) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    return accessible ? accessible->textInterface() : nullptr;
}

TEST(TrafficViewAccessible, IsAReadOnlyMultiLineTextNamedForWhatItShows) {
    TrafficView view;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Terminal);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Received data"));
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().focusable);
    ASSERT_NE(accessible->textInterface(), nullptr);
    // A name set on the widget replaces the default one, and the interface fetched earlier reports
    // it without a new query.
    view.setAccessibleName(QStringLiteral("Traffic"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Traffic"));
}

// 0xE0 is 224 and 0x80 is 128, the numbers in which the attribute strings further down spell these
// two colours.
constexpr QRgb kTextColor = 0xE0E0E0;
constexpr QRgb kMarkerColor = 0x808080;

// Received bytes appended to a view as the receive pipeline appends them.
struct Received {
    // The view is handed offsets into this conversation, never the bytes themselves, so it has to
    // be set on the view before the first append.
    Conversation conversation;
    explicit Received(TrafficView &view) { view.setConversation(&conversation); }
    void append(TrafficView &view, const std::string &more, DisplayFilters filters = {}) {
        // Read before the bytes arrive, since afterwards the size would include them and the range
        // would start too late.
        const auto start = static_cast<std::int64_t>(conversation.receivedBytes().size());
        test::arrive(conversation, more);
        view.appendReceived(start, static_cast<std::int64_t>(more.size()), filters, kTextColor,
                            kMarkerColor);
    }
};

// Offsets are the view's positions: CR LF takes two, and a line holds its line end.
TEST(TrafficViewAccessible, ReadsCharactersWordsAndLinesAtOffsets) {
    TrafficView view;
    Received received(view);
    // The CR is shown as a marker of seven characters, which fills positions 3 to 9.
    received.append(view, "Hi \r"); // "Hi CHR(13)"
    // This line end is the view's own text at positions 10 and 11, with no received byte behind
    // it.
    view.appendText("\r\n", kTextColor);
    // With the codes hidden the CR stays one character and ends its line: 12 + 6 + 1 + 3 gives the
    // 22 characters counted below.
    received.append(view, "login:\rx\xe9y", {.hideCharCodes = true});
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 22);
    EXPECT_EQ(text->text(0, 22), QString::fromLatin1("Hi CHR(13)\r\nlogin:\rx\xe9y"));
    // The end offset is exclusive, so 3 to 6 is three characters.
    EXPECT_EQ(text->text(3, 6), QStringLiteral("CHR"));
    // An end of -1 stands for the end of the text.
    EXPECT_EQ(text->text(18, -1), QString::fromLatin1("\rx\xe9y", 4));

    struct Case {
        int offset;
        QAccessible::TextBoundaryType boundary;
        const char *at;
        int start, end;
    };
    // Ranges are half open, and the offset 22, one past the last character, is a valid question
    // too. Characters between words form a unit of their own: after "login" at 12 to 17 comes
    // ":\r" at 17 to 19, the line end included.
    const std::vector<Case> cases{
        {0, QAccessible::LineBoundary, "Hi CHR(13)\r\n", 0, 12},
        {11, QAccessible::LineBoundary, "Hi CHR(13)\r\n", 0, 12}, // the LF of the pair
        {12, QAccessible::LineBoundary, "login:\r", 12, 19},
        {20, QAccessible::LineBoundary, "x\xe9y", 19, 22},
        {22, QAccessible::LineBoundary, "x\xe9y", 19, 22}, // the end belongs to the last line
        {4, QAccessible::WordBoundary, "CHR(13)", 3, 10}, // a marker is one word
        {9, QAccessible::WordBoundary, "CHR(13)", 3, 10},
        {1, QAccessible::WordBoundary, "Hi", 0, 2},
        {2, QAccessible::WordBoundary, " ", 2, 3},
        {13, QAccessible::WordBoundary, "login", 12, 17},
        {17, QAccessible::WordBoundary, ":\r", 17, 19},
        {19, QAccessible::WordBoundary, "x\xe9y", 19, 22}, // Latin-1 letters belong to words
        {3, QAccessible::CharBoundary, "C", 3, 4},
        {22, QAccessible::CharBoundary, "", 22, 22},
        {5, QAccessible::ParagraphBoundary, "Hi CHR(13)\r\n", 0, 12},
        {5, QAccessible::NoBoundary, "Hi CHR(13)\r\nlogin:\rx\xe9y", 0, 22},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " boundary " + std::to_string(c.boundary));
        // Starting from -1, which no case expects, shows up an answer that leaves the range unset.
        int start = -1, end = -1;
        EXPECT_EQ(text->textAtOffset(c.offset, c.boundary, &start, &end), QString::fromLatin1(c.at));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }

    int start = -1, end = -1;
    // Offset 3 lies in the line from 0 to 12, so the answer is the whole next line and not the
    // rest of this one.
    EXPECT_EQ(text->textAfterOffset(3, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("login:\r"));
    EXPECT_EQ(start, 12);
    EXPECT_EQ(text->textBeforeOffset(14, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("Hi CHR(13)\r\n"));
    EXPECT_EQ(end, 12);
    // The first line has nothing before it and the last has nothing after it: both answers are
    // empty, and the range after the last line starts at the text's end, 22.
    EXPECT_EQ(text->textBeforeOffset(2, QAccessible::LineBoundary, &start, &end), QString());
    EXPECT_EQ(text->textAfterOffset(20, QAccessible::LineBoundary, &start, &end), QString());
    EXPECT_EQ(start, 22);
    // Offset 7 is inside the marker at 3 to 10. The unit before it is the space at 2, not the part
    // of the marker that precedes the offset.
    EXPECT_EQ(text->textBeforeOffset(7, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
    // The marker ends at 10, so the view's own CR LF is the next unit.
    EXPECT_EQ(text->textAfterOffset(4, QAccessible::WordBoundary, &start, &end), QStringLiteral("\r\n"));

    // The colour in the form Qt hands on to AT-SPI, for the run of one colour.
    EXPECT_EQ(text->attributes(1, &start, &end), QStringLiteral("color:rgb(224,224,224);"));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(text->attributes(9, &start, &end), QStringLiteral("color:rgb(128,128,128);"));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 10);
    // The run goes on across the view's own line end into the received bytes, as their colour is
    // the same: a run ends where the colour changes, not where an append did.
    EXPECT_EQ(text->attributes(10, &start, &end), QStringLiteral("color:rgb(224,224,224);"));
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 22);
}

// A word of its own is a marker the view shows for a byte; text that merely reads like one (a
// peer's own "CHR(13)", text of the view's own, the hex dump's characters) is words like any
// other text.
TEST(TrafficViewAccessible, AMarkerTheViewShowsIsOneWord) {
    // How the text gets into the view: as received bytes, through appendText with no byte behind
    // it, or as received bytes that are then displayed as a hex dump.
    enum class Shown { Received, OwnText, HexDump };
    struct Case {
        const char *name;
        std::string bytes;
        DisplayFilters filters;
        Shown shown;
        const char *at; // the word is asked for where this text first stands
        const char *word;
    };
    // What is shown cannot decide the answer: "CHR(13)\r" and "\rCHR(13)" both read
    // "CHR(13)CHR(13)", yet the word at the start is "CHR" in the first and the whole marker in
    // the second. With "CHR(\x01" the view shows "CHR(CHR(1)", where a search for "CHR" finds the
    // peer's text at 0 and one for "CHR(1" finds the marker at 4.
    const std::vector<Case> cases{
        {"a byte", "ab\x01", {}, Shown::Received, "CHR", "CHR(1)"},
        {"touching markers", "\r\n", {}, Shown::Received, "CHR(10)", "CHR(10)"},
        {"a peer's text that reads like a marker", "CHR(x) y", {}, Shown::Received, "CHR", "CHR"},
        {"a peer's CHR(13) before a real CR", "CHR(13)\r", {}, Shown::Received, "CHR", "CHR"},
        {"a real CR before a peer's CHR(13)", "\rCHR(13)", {}, Shown::Received, "CHR", "CHR(13)"},
        {"a peer's open before a marker", std::string("CHR(\x01", 5), {}, Shown::Received, "CHR",
         "CHR"},
        {"a marker after a peer's open", std::string("CHR(\x01", 5), {}, Shown::Received, "CHR(1",
         "CHR(1)"},
        {"no closing parenthesis", "CHR(1", {}, Shown::Received, "CHR", "CHR"},
        {"under Hide Character Codes", "CHR(13)", {.hideCharCodes = true}, Shown::Received, "CHR",
         "CHR"},
        {"text of the view's own in the marker colour", "CHR(13)", {}, Shown::OwnText, "CHR",
         "CHR"},
        {"the hex dump's characters", "CHR(13)", {.hideCharCodes = true}, Shown::HexDump, "CHR",
         "CHR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrafficView view;
        Received received(view);
        // The marker colour is used on purpose, so that an answer drawn from the colour alone
        // would be wrong.
        if (c.shown == Shown::OwnText)
            view.appendText(c.bytes, kMarkerColor);
        else
            received.append(view, c.bytes, c.filters);
        if (c.shown == Shown::HexDump)
            view.setShownAs(TrafficView::ShownAs::HexDump);
        QAccessibleTextInterface *text = textOf(view);
        ASSERT_NE(text, nullptr);
        // A failed search turns into a negative number here, which the next check catches.
        const auto at = static_cast<int>(view.text().find(c.at));
        ASSERT_GE(at, 0);
        int start = -1, end = -1;
        // Asking one character into the word makes the answer look back for its start.
        EXPECT_EQ(text->textAtOffset(at + 1, QAccessible::WordBoundary, &start, &end),
                  QString::fromLatin1(c.word));
        EXPECT_EQ(start, at);
    }
}

TEST(TrafficViewAccessible, CaretAndSelectionAreTheViews) {
    TrafficView view;
    view.setText("alpha beta");
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr);
    // A caret alone counts as no selection.
    view.setSelStart(6);
    EXPECT_EQ(text->cursorPosition(), 6);
    EXPECT_EQ(text->selectionCount(), 0);
    view.setSelLength(4);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    // The interface speaks of a start and an end, the view of a start and a length: 6 and 4 become
    // 6 and 10.
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 10);

    // The selection's end may come before its start; 5 to 0 becomes start 0 and length 5 in the
    // view.
    text->setSelection(0, 5, 0);
    EXPECT_EQ(view.selStart(), 0);
    EXPECT_EQ(view.selLength(), 5);
    text->removeSelection(0);
    EXPECT_EQ(view.selLength(), 0);
    text->setCursorPosition(3);
    EXPECT_EQ(view.selStart(), 3);
}

// A screen reader's review follows what is on the screen: cells where they are painted.
TEST(TrafficViewAccessible, CharacterRectanglesAndOffsetsAtPointsMatchTheScreen) {
    TrafficView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    view.setText(lines);
    view.setSelStart(0);
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr);

    // Character rectangles are in global coordinates, so the viewport is mapped to them before the
    // two are compared.
    const QRect viewport(view.viewport()->mapToGlobal(QPoint()), view.viewport()->size());
    const int second = static_cast<int>(view.lineStart(1)) + 2; // "n" of "line 1"
    const QRect cell = text->characterRect(second);
    EXPECT_TRUE(viewport.contains(cell)) << "cell outside the viewport";
    // The point is one pixel in from the left edge and halfway down, clear of borders where
    // rounding could pick a neighbour.
    EXPECT_EQ(text->offsetAtPoint(cell.topLeft() + QPoint(1, cell.height() / 2)), second);
    EXPECT_GT(cell.top(), text->characterRect(0).top());
    const QRect next = text->characterRect(second + 1); // cells are fractions of pixels wide
    EXPECT_GT(next.left(), cell.left());
    // QRect::right() is the last pixel inside, so right() + 1 still touches: neighbouring cells
    // may overlap by rounding but leave no gap.
    EXPECT_LE(next.left(), cell.right() + 1);

    const int far = static_cast<int>(view.lineStart(90));
    EXPECT_FALSE(viewport.intersects(text->characterRect(far)));
    // A point outside the viewport has no character, even though the text goes on below.
    EXPECT_EQ(text->offsetAtPoint(viewport.bottomRight() + QPoint(5, 5)), -1);

    text->scrollToSubstring(far, far + 4);
    EXPECT_LE(view.firstVisibleLine(), 90);
    EXPECT_GT(view.firstVisibleLine() + view.visibleLineCount(), 90);
    EXPECT_TRUE(viewport.contains(text->characterRect(far)));
}

// Wrapped, a long line is still read as one line, and its characters' cells are where its rows
// paint them.
TEST(TrafficViewAccessible, AWrappedLineIsReadWholeWithTheCellsOfItsRows) {
    TrafficView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const std::string longLine(2000, 'w');
    view.setText("first\r\n" + longLine + "\r\nlast");
    view.setWrapping(true);
    view.setSelStart(0);
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr);
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(1500, QAccessible::LineBoundary, &start, &end),
              QString::fromStdString(longLine + "\r\n"));
    // "first" and its CR LF take positions 0 to 6.
    EXPECT_EQ(start, 7);

    const QRect viewport(view.viewport()->mapToGlobal(QPoint()), view.viewport()->size());
    const QRect rowOne = text->characterRect(7);
    int rowTwo = 8; // the first character of the line's second row
    // The number of columns in a row depends on the font, so the break is found by walking until a
    // cell lies lower than the first.
    while (text->characterRect(rowTwo).top() == rowOne.top())
        ++rowTwo;
    const QRect cell = text->characterRect(rowTwo);
    EXPECT_EQ(cell.top(), rowOne.top() + rowOne.height());
    EXPECT_EQ(cell.left(), rowOne.left());
    // The row broke before the viewport's edge: its last character is still entirely visible.
    EXPECT_TRUE(viewport.contains(text->characterRect(rowTwo - 1)));
    EXPECT_EQ(text->offsetAtPoint(cell.topLeft() + QPoint(1, cell.height() / 2)), rowTwo);

    // Scrolled to the line's last row, which lies many rows below the viewport.
    const int far = 7 + 1990;
    EXPECT_FALSE(viewport.intersects(text->characterRect(far)));
    text->scrollToSubstring(far, far + 4);
    EXPECT_TRUE(viewport.contains(text->characterRect(far)));
}

TEST(TrafficViewAccessible, NoAnswerCopiesMoreThanItsLimit) {
    constexpr int kLimit = TrafficViewAccessible::kMaxAnsweredCharacters;
    TrafficView view;
    view.setText(std::string(kLimit + 1000, 'a') + "\r\nend");
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr);
    // The count is the true length, kLimit + 1000 + 2 + 3, although no single answer returns that
    // much.
    EXPECT_EQ(text->characterCount(), kLimit + 1005);
    EXPECT_EQ(text->text(0, -1).size(), kLimit);
    int start = -1, end = -1;
    const int offset = kLimit; // deep inside the first, over-long line (a single word)
    // The piece returned has to hold the offset asked for. A cut from the line's start would cover
    // 0 to kLimit - 1 and miss offset kLimit, so the piece must be placed around the offset.
    for (auto boundary : {QAccessible::LineBoundary, QAccessible::WordBoundary}) {
        const QString line = text->textAtOffset(offset, boundary, &start, &end);
        EXPECT_EQ(line.size(), end - start);
        EXPECT_LE(end - start, kLimit);
        EXPECT_LE(start, offset);
        EXPECT_GT(end, offset);
    }
    // "end" starts at kLimit + 1002; a short line after the over-long one is still answered whole.
    EXPECT_EQ(text->textAtOffset(kLimit + 1003, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("end"));
}

// What a screen reader is told when the view's text changes: the piece that changed, never
// the whole text.
TEST(TrafficViewAccessible, ChangeEventsCarryOnlyThePieceThatChanged) {
    TrafficView view;
    // The arguments after the position are the text removed and the text inserted; which of them
    // is empty decides the type of event.
    const auto inserted = textChangeEvent(&view, 40, "", "Hi\r\n");
    ASSERT_NE(inserted, nullptr);
    ASSERT_EQ(inserted->type(), QAccessible::TextInserted);
    const auto &insert = static_cast<const QAccessibleTextInsertEvent &>(*inserted);
    EXPECT_EQ(insert.changePosition(), 40);
    EXPECT_EQ(insert.textInserted(), QStringLiteral("Hi\r\n"));
    // The cursor is reported after the inserted piece: 40 + 4.
    EXPECT_EQ(insert.cursorPosition(), 44);

    const auto removed = textChangeEvent(&view, 3, std::string("\xe9x", 2), "");
    ASSERT_NE(removed, nullptr);
    ASSERT_EQ(removed->type(), QAccessible::TextRemoved);
    EXPECT_EQ(static_cast<const QAccessibleTextRemoveEvent &>(*removed).textRemoved(),
              QString::fromLatin1("\xe9x", 2));

    const auto replaced = textChangeEvent(&view, 0, "old", "new");
    ASSERT_NE(replaced, nullptr);
    ASSERT_EQ(replaced->type(), QAccessible::TextUpdated);
    const auto &update = static_cast<const QAccessibleTextUpdateEvent &>(*replaced);
    EXPECT_EQ(update.textRemoved(), QStringLiteral("old"));
    EXPECT_EQ(update.textInserted(), QStringLiteral("new"));

    // With nothing removed and nothing inserted there is no event.
    EXPECT_EQ(textChangeEvent(&view, 0, "", ""), nullptr);
    // Qt's text events carry the position as an int, so a change beyond INT_MAX is not announced.
    EXPECT_EQ(textChangeEvent(&view, std::int64_t{INT_MAX} + 1, "", "x"), nullptr);
    const std::string huge(kMaxAnnouncedCharacters + 10, 'z');
    const auto capped = textChangeEvent(&view, 0, "", huge);
    // A long insertion is still announced, cut to the limit.
    EXPECT_EQ(static_cast<const QAccessibleTextInsertEvent &>(*capped).textInserted().size(),
              kMaxAnnouncedCharacters);
}

} // namespace
} // namespace quay
