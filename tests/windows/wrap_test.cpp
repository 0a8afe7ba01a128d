// SPDX-License-Identifier: MIT
// View > Wrap Long Lines: the traffic view cuts its lines into rows at its width, never inside a
// marker, while its text, caret, selection and copies stay those of the lines as received.
#include "server/server_fixture.h"
#include "support/arrivals.h"
#include "support/bytes.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include "core/conversation.h"
#include "mainwindow/find_box.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <ostream>
#include <random>
#include <string>

using quay::TrafficView;
using namespace quay::test;

namespace {

// Lines of every length up to a few widths and a few of thousands, with control bytes (each
// shown as a marker of 6 to 8 characters) scattered through them so that markers meet the
// right edge at every column.
std::string mixedLines(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size + 8192);
    while (bytes.size() < size) {
        const std::size_t length = random() % 8 == 0 ? random() % 6000 : random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned pick = random() % 10;
            bytes += pick == 0 ? static_cast<char>(random() % 32) : pick == 1 ? '\xff'
                                                                             : static_cast<char>('!' + random() % 90);
        }
        bytes += "\r\n";
    }
    return bytes;
}

// What a reader sees in the viewport's whole rows: each character's cell is inside the
// viewport, no marker is cut between two rows, and a row that its line goes on after reaches
// the right edge but for the marker that went on to the next row.
void expectRowsFitTheView(const TrafficView &view) {
    const QRect area = view.viewport()->rect();
    const std::int64_t from = view.positionAt(QPoint(0, 0));
    const QRect first = view.cellRect(from);
    const int advance = first.width();
    const int lastRowMiddle = (view.visibleLineCount() - 1) * first.height() + first.height() / 2;
    // A click past the last row's end: there, or at the next row's start where the line goes on.
    const std::int64_t to = view.positionAt(QPoint(area.width() - 1, lastRowMiddle));
    ASSERT_LT(from, to);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    for (std::int64_t position = from; position < to; ++position) {
        const QRect cell = view.cellRect(position);
        ASSERT_TRUE(area.contains(cell)) << "position " << position;
        const bool startsARow = cell.left() == first.left() && position > from;
        const std::int64_t line = view.lineAt(position);
        if (startsARow && view.lineStart(line) != position) {
            EXPECT_GT(view.cellRect(position - 1).right(), area.width() - 9 * advance) << position;
        }
    }
    for (const TrafficView::Marker &marker : view.markers(from, to - from)) {
        if (marker.start == from || marker.start + marker.length > to)
            continue; // only part of it is in the rows looked at
        const QRect start = view.cellRect(marker.start);
        const QRect end = view.cellRect(marker.start + marker.length - 1);
        EXPECT_EQ(start.top(), end.top()) << "marker at " << marker.start;
        EXPECT_GT(end.left(), start.left()) << "marker at " << marker.start;
    }
}

class WrapTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
        view = partsOf(*window).trafficView();
    }
    void setWrapping(bool on) {
        QAction *wrap = partsOf(*window).wrapLongLinesAction();
        if (wrap->isChecked() != on)
            wrap->trigger();
        ASSERT_EQ(view->isWrapping(), on);
    }
    // The vertical scroll bar's slider dragged from where it is to the middle of the bar.
    void dragSliderToTheMiddle() {
        QScrollBar *bar = view->verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QPoint grip =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
        ASSERT_TRUE(pressButton(bar, grip));
        ASSERT_TRUE(movePointer(bar, QPoint(grip.x(), (grip.y() + bar->height() / 2) / 2)));
        ASSERT_TRUE(movePointer(bar, QPoint(grip.x(), bar->height() / 2)));
        ASSERT_TRUE(releaseButton(bar, QPoint(grip.x(), bar->height() / 2)));
    }
    bool endInView() const { return view->viewport()->rect().contains(view->cellRect(view->length())); }
    QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    std::unique_ptr<QTcpSocket> peer;
    TrafficView *view = nullptr;
};

TEST_F(WrapTest, TheItemIsAnOptionThatStartsCleared) {
    QAction *wrap = partsOf(*window).wrapLongLinesAction();
    EXPECT_EQ(wrap->text(), QStringLiteral("&Wrap Long Lines"));
    EXPECT_TRUE(wrap->isCheckable());
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_FALSE(view->isWrapping());
}

struct LongLineCase {
    const char *name;
    std::string bytes;
};

void PrintTo(const LongLineCase &value, std::ostream *out) { *out << value.name; }

class WrapLongLineTest : public WrapTest, public testing::WithParamInterface<LongLineCase> {};

// Followed at the end, at the start, and a few pages up from the end.
TEST_P(WrapLongLineTest, RowsFitTheViewAndKeepEachMarkerWhole) {
    peerSends(*peer, GetParam().bytes);
    setWrapping(true);
    ASSERT_TRUE(waitUntil([&] { return endInView(); }));
    expectRowsFitTheView(*view);
    view->setFocus();
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_Home));
    EXPECT_EQ(view->positionAt(QPoint(0, 0)), 0);
    expectRowsFitTheView(*view);
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_End));
    for (int page = 0; page < 5; ++page)
        ASSERT_TRUE(pressKey(Qt::Key_PageUp));
    EXPECT_TRUE(view->viewport()->rect().contains(view->cellRect(view->caretPosition())));
    expectRowsFitTheView(*view);
    // The text is the one received, whatever the rows.
    setWrapping(false);
    const std::string text = view->text();
    setWrapping(true);
    EXPECT_EQ(view->text(), text);
}

std::string markersAtEveryColumn() {
    std::string bytes;
    for (int lead = 0; lead < 9; ++lead) {
        bytes += std::string(static_cast<std::size_t>(lead), '-');
        for (int unit = 0; unit < 60; ++unit)
            bytes += "\r" + std::string(static_cast<std::size_t>(unit % 5), 'a') + "\xff";
        bytes += "\r\n";
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WrapLongLineTest,
    testing::Values(LongLineCase{"OneMebibyteLine", std::string(std::size_t{1} << 20, 'x')},
                    LongLineCase{"OneMebibyteLineOfMarkersAndText", randomBytes(std::size_t{1} << 20)},
                    LongLineCase{"MarkersAtEveryColumn", markersAtEveryColumn()}),
    [](const testing::TestParamInfo<LongLineCase> &info) { return info.param.name; });

TEST_F(WrapTest, TheHexDumpWrapsToo) {
    peerSends(*peer, randomBytes(4096));
    partsOf(*window).hexDumpAction()->trigger();
    setWrapping(true);
    view->setSelStart(0);
    expectRowsFitTheView(*view);
}

// 64 MiB of lines of every length: wrapped and unwrapped again wherever the reader is, the view
// keeps its top line and shows whole rows.
TEST_F(WrapTest, ManyMebibytesOfMixedLinesWrapWhereverTheReaderIs) {
    const std::string bytes = mixedLines(std::size_t{64} << 20, 7);
    peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
    ASSERT_TRUE(waitUntil([&] { return window->conversation().receivedBytes().size() >= bytes.size(); }, 120000));
    ASSERT_TRUE(waitUntil([&] { return endInView(); }));
    setWrapping(true);
    ASSERT_TRUE(waitUntil([&] { return endInView(); })); // it follows the end still
    expectRowsFitTheView(*view);

    for (const std::int64_t at : {view->length() / 3, view->length() / 2, std::int64_t{0}}) {
        SCOPED_TRACE(at);
        view->setSelStart(at); // as Find shows a match
        EXPECT_TRUE(view->viewport()->rect().contains(view->cellRect(at)));
        expectRowsFitTheView(*view);
        const std::int64_t topLine = view->firstVisibleLine();
        setWrapping(false);
        EXPECT_EQ(view->firstVisibleLine(), topLine);
        setWrapping(true);
        EXPECT_EQ(view->firstVisibleLine(), topLine);
        EXPECT_EQ(view->positionAt(QPoint(0, 0)), view->lineStart(topLine));
    }

    // The slider dragged to the middle shows the middle of the text; the wheel then moves by rows.
    dragSliderToTheMiddle();
    const std::int64_t middle = view->firstVisibleLine();
    EXPECT_GT(middle, view->lineCount() / 3);
    EXPECT_LT(middle, view->lineCount() * 2 / 3);
    expectRowsFitTheView(*view);
    const std::int64_t top = view->positionAt(QPoint(0, 0));
    ASSERT_TRUE(turnWheel(view->viewport(), -1));
    EXPECT_GT(view->positionAt(QPoint(0, 0)), top);
    EXPECT_LE(view->firstVisibleLine(), middle + 3);
    expectRowsFitTheView(*view);
}

// Keys and the mouse move over rows; the selection, Copy and Copy as Tags are those of the
// same characters without wrapping.
TEST_F(WrapTest, CaretAndSelectionGoAcrossRows) {
    std::string line;
    for (int i = 0; i < 600; ++i)
        line += static_cast<char>('a' + i % 26);
    peerSends(*peer, "first\r\n" + line + "\x01" + line + "\r\nlast");
    setWrapping(true);
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    const std::int64_t from = view->lineStart(1) + 3;
    view->setSelStart(from);
    const QRect start = view->cellRect(from);
    ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Down));
    ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Down));
    const std::int64_t to = view->caretPosition();
    EXPECT_EQ(view->lineAt(to), 1); // two rows further down in the same line
    EXPECT_EQ(view->cellRect(to).left(), start.left());
    EXPECT_EQ(view->cellRect(to).top(), start.top() + 2 * start.height());
    EXPECT_EQ(view->selStart(), from);
    EXPECT_EQ(view->selLength(), to - from);

    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
    const QString wrappedCopy = clipboardText();
    EXPECT_EQ(wrappedCopy, QString::fromLatin1(view->textRange(from, to - from)));
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    const QString wrappedTags = clipboardText();
    setWrapping(false);
    EXPECT_EQ(view->selStart(), from);
    EXPECT_EQ(view->selLength(), to - from);
    view->copy();
    EXPECT_EQ(clipboardText(), wrappedCopy);
    view->copyAsTags();
    EXPECT_EQ(clipboardText(), wrappedTags);

    // A drag from a row down to the row after it selects what lies between, across the break.
    setWrapping(true);
    const std::int64_t rowTwo = view->positionAt(QPoint(start.left(), start.center().y() + start.height()));
    view->setSelStart(from);
    ASSERT_TRUE(pressButton(view->viewport(), start.center() - QPoint(start.width() / 2, 0)));
    ASSERT_TRUE(movePointer(view->viewport(), view->cellRect(rowTwo + 5).center() - QPoint(start.width() / 2, 0)));
    ASSERT_TRUE(releaseButton(view->viewport(), view->cellRect(rowTwo + 5).center() - QPoint(start.width() / 2, 0)));
    EXPECT_EQ(view->selStart(), from);
    EXPECT_EQ(view->selStart() + view->selLength(), rowTwo + 5);
}

// Find finds in the text as received and shows the match where its row is.
TEST_F(WrapTest, FindShowsTheMatchInItsRow) {
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += std::string(i == 50 ? 3000 : 40, static_cast<char>('a' + i % 26)) + (i == 50 ? "NEEDLE" : "") + "\x01\r\n";
    peerSends(*peer, lines);
    setWrapping(true);
    quay::FindBox *box = partsOf(*window).findBox();
    box->textBox->setText(QStringLiteral("NEEDLE"));
    view->setSelStart(0);
    box->findNext();
    ASSERT_TRUE(waitUntil([&] { return !box->isSearching() && view->selLength() == 6; }));
    EXPECT_EQ(view->textRange(view->selStart(), 6), "NEEDLE");
    EXPECT_EQ(view->lineAt(view->selStart()), 50);
    for (std::int64_t at = view->selStart(); at < view->selStart() + 6; ++at)
        EXPECT_TRUE(view->viewport()->rect().contains(view->cellRect(at))) << at;
    box->close();
}

TEST_F(WrapTest, SwitchingKeepsTheTopLineAndTheEndFollowed) {
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + std::string(i % 4 == 0 ? 500 : 10, '.') + "\r\n";
    peerSends(*peer, lines);
    setWrapping(true);
    ASSERT_TRUE(waitUntil([&] { return endInView(); }));
    peerSends(*peer, std::string(700, '+'));
    EXPECT_TRUE(waitUntil([&] { return endInView(); })); // the end is followed over rows
    setWrapping(false);
    EXPECT_TRUE(waitUntil([&] { return endInView(); }));

    // A reader up in the text keeps the same top line either way.
    ASSERT_TRUE(turnWheel(view->viewport(), 20));
    const std::int64_t top = view->firstVisibleLine();
    ASSERT_LT(top + view->visibleLineCount(), view->lineCount());
    setWrapping(true);
    EXPECT_EQ(view->firstVisibleLine(), top);
    ASSERT_TRUE(turnWheel(view->viewport(), 3));
    const std::int64_t wrappedTop = view->firstVisibleLine();
    EXPECT_LT(wrappedTop, top);
    peerSends(*peer, "more\r\n");
    EXPECT_EQ(view->firstVisibleLine(), wrappedTop);
    setWrapping(false);
    EXPECT_EQ(view->firstVisibleLine(), wrappedTop);
}

// A view of its own, resized as a window is: the rows follow the new width at once, and the
// top line stays.
TEST(WrappedViewTest, ResizingWrapsAtTheNewWidth) {
    quay::Conversation conversation;
    TrafficView view;
    view.setConversation(&conversation);
    const std::string bytes = markersAtEveryColumn() + mixedLines(std::size_t{1} << 20, 3);
    arrive(conversation, bytes);
    view.appendReceived(0, static_cast<std::int64_t>(bytes.size()), {}, 0xE0E0E0, 0x808080);
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setWrapping(true);
    view.setSelStart(view.lineStart(5));
    const std::int64_t top = view.firstVisibleLine();
    for (const int width : {300, 731, 180, 500}) {
        SCOPED_TRACE(width);
        view.resize(width, 300);
        ASSERT_TRUE(waitUntil([&] { return view.viewport()->width() < width; }));
        EXPECT_EQ(view.firstVisibleLine(), top);
        expectRowsFitTheView(view);
    }
}

} // namespace
