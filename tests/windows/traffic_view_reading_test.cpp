// SPDX-License-Identifier: MIT
// Reading the traffic view while a peer keeps sending, at a desktop with a window manager: the
// wheel, the mouse and the keys go through the X server, the bytes come from a real peer, and
// what the clipboards hold is read back as other programs read it.
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <functional>
#include <ostream>

using quay::TrafficView;
using namespace quay::test;

namespace {

class TrafficViewReadingTest;

struct ReadingCase {
    const char *name;
    std::function<void(TrafficViewReadingTest &)> run;
};

void PrintTo(const ReadingCase &value, std::ostream *out) { *out << value.name; }

class TrafficViewReadingTest : public ServerWindowTest, public testing::WithParamInterface<ReadingCase> {
public:
    using ServerWindowTest::peerSends;
    using ServerWindowTest::window;

    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
        view = partsOf(*window).trafficView();
    }

    // Lines "line 000" CR LF onwards, each sent by itself so that each is an arrival of its own.
    void sendLines(int from, int count) {
        for (int i = from; i < from + count; ++i)
            peerSends(*peer, QStringLiteral("line %1\r\n").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    }

    QImage viewPixels() const { return view->viewport()->grab().toImage(); }

    // The centre of the cell of a text position, in the viewport.
    QPoint cellCentre(std::int64_t position) const { return view->cellRect(position).center(); }

    bool atTheEnd() const {
        return view->firstVisibleLine() + view->visibleLineCount() >= view->lineCount()
               && view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum();
    }

    QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // The view's text from start on, with the LF line ends the clipboard has.
    std::string shownWithLf(std::int64_t start, std::int64_t count) const {
        std::string text = view->textRange(start, count);
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
            text.erase(at, 1);
        return text;
    }

    // What another program gets from the X11 primary selection.
    static QString primarySelection() {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
        // The program answers xclip's request from its event loop.
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // Pastes the clipboard into the send line and presses Send: the bytes the peer gets.
    std::string pasteAndSend(std::size_t expected) {
        EXPECT_TRUE(quay::test::click(partsOf(*window).sendLine()->lineEdit()));
        EXPECT_TRUE(pressKey(Qt::CTRL | Qt::Key_V));
        EXPECT_TRUE(quay::test::click(partsOf(*window).sendButton()));
        return peerReceives(*peer, expected);
    }

    // A right click into the view, then a click on the item of its menu.
    void chooseFromMenu(const QString &caption) {
        ASSERT_TRUE(quay::test::click(view->viewport(), QPoint(40, 5), Qt::RightButton));
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        }));
        for (QAction *action : menu->actions()) {
            if (action->text().remove(QLatin1Char('&')) == caption) {
                ASSERT_TRUE(quay::test::click(menu, menu->actionGeometry(action).center()));
                return;
            }
        }
        FAIL() << "no item " << caption.toStdString();
    }

    // Under Hide Character Codes: lines of text to about count characters, ending in CR LF and
    // now and then in a lone CR, so that pieces of a copy split pairs. Returns what was sent.
    std::string sendText(std::size_t count) {
        partsOf(*window).hideCharCodesAction()->trigger();
        std::string bytes;
        for (int i = 0; bytes.size() < count; ++i)
            bytes += "line " + std::to_string(i) + (i % 7 == 0 ? " ends in CR\r" : " of text\r\n");
        peerSends(*peer, bytes);
        return bytes;
    }

    // The clipboard text of bytes shown under Hide Character Codes: each CR LF and lone CR a LF.
    static QString withLf(const std::string &bytes) {
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue;
            text += bytes[i] == '\r' ? '\n' : bytes[i];
        }
        return QString::fromLatin1(text);
    }

    // Copies everything with Ctrl+C, noting the turns of the event loop while the view shows
    // the wait cursor of a copy under way; meanwhile runs once, at the first such turn.
    int copyAllCountingTurns(const std::function<void()> &meanwhile = {}) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        view->setFocus();
        EXPECT_TRUE(activateAndWait(view));
        EXPECT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
        EXPECT_EQ(view->selLength(), view->length());
        int turns = 0;
        QTimer turn;
        turn.setInterval(1);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (view->viewport()->cursor().shape() != Qt::WaitCursor)
                return;
            if (++turns == 1 && meanwhile)
                meanwhile();
        });
        turn.start();
        EXPECT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
        EXPECT_TRUE(waitUntil([&] { return view->viewport()->cursor().shape() != Qt::WaitCursor; }, 60000));
        return turns;
    }

    std::unique_ptr<QTcpSocket> peer;
    TrafficView *view = nullptr;
};

std::string allByteValues() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// Copy as Tags of every byte value, with a sequence that Hide ANSI Codes hides at the start and
// a letter that the final 255 takes with it under Hide Character Codes: pasted into the send line
// and sent, the peer gets back exactly what it sent.
void copyAsTagsRoundTrip(TrafficViewReadingTest &t, bool hideAnsi, bool hideCharCodes) {
    if (hideAnsi)
        partsOf(*t.window).hideAnsiAction()->trigger();
    if (hideCharCodes)
        partsOf(*t.window).hideCharCodesAction()->trigger();
    const std::string sent = "\x1b[1m<CR>" + allByteValues() + "Z";
    t.peerSends(*t.peer, sent);
    ASSERT_TRUE(quay::test::click(t.view->viewport()));
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    const QString tags = t.clipboardText();
    for (const QChar c : tags)
        ASSERT_TRUE(c.unicode() >= 32 && (c.unicode() < 127 || (c.unicode() >= 160 && c.unicode() < 256)))
            << int{c.unicode()};
    EXPECT_EQ(t.pasteAndSend(sent.size()), sent);

    // A part of it: from the middle of the CHR(3) marker (or the byte 3) to the "A".
    const std::string text = t.view->text();
    const std::size_t three = text.find(hideCharCodes ? std::string(1, '\x03') : std::string("CHR(3)"));
    if (three == std::string::npos) // Hide Character Codes dropped it
        return;
    const auto from = static_cast<std::int64_t>(three) + (hideCharCodes ? 0 : 2);
    const auto to = static_cast<std::int64_t>(text.find('A', three)) + 1;
    t.view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return t.view->hasFocus(); }));
    t.view->setSelStart(from);
    t.view->setSelLength(to - from);
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    const std::string part = allByteValues().substr(3, 'A' - 3 + 1);
    EXPECT_EQ(t.pasteAndSend(part.size()), part);
}

const ReadingCase kCases[] = {
    {"ScrolledUpTheViewStaysPixelForPixelWhileFiftyLinesArrive",
     [](TrafficViewReadingTest &t) {
         t.sendLines(0, 100);
         ASSERT_TRUE(waitUntil([&] { return t.atTheEnd(); }));
         ASSERT_TRUE(turnWheel(t.view->viewport(), 2));
         ASSERT_FALSE(t.atTheEnd());
         const int top = t.view->verticalScrollBar()->value();
         const int left = t.view->horizontalScrollBar()->value();
         const QImage before = t.viewPixels();
         t.sendLines(100, 50);
         EXPECT_EQ(t.viewPixels(), before);
         EXPECT_EQ(t.view->verticalScrollBar()->value(), top);
         EXPECT_EQ(t.view->horizontalScrollBar()->value(), left);
         // Back at the end it follows again.
         t.view->setFocus();
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_End));
         t.sendLines(150, 5);
         EXPECT_TRUE(t.atTheEnd());
         EXPECT_EQ(t.view->textRange(t.view->lineStart(t.view->lineCount() - 2), 8), "line 154");
     }},
    {"AtTheEndArrivalsAreFollowedAndALongLineInPiecesShowsItsEnd",
     [](TrafficViewReadingTest &t) {
         t.sendLines(0, 60);
         ASSERT_TRUE(waitUntil([&] { return t.atTheEnd(); }));
         const QImage before = t.viewPixels();
         for (int piece = 0; piece < 3; ++piece) {
             t.peerSends(*t.peer, std::string(50, static_cast<char>('a' + piece)));
             EXPECT_TRUE(t.atTheEnd());
             EXPECT_TRUE(t.view->viewport()->rect().contains(t.view->cellRect(t.view->length() - 1)))
                 << piece;
         }
         EXPECT_GT(t.view->horizontalScrollBar()->value(), 0);
         // The lines after it start at the left again.
         t.sendLines(60, 10);
         EXPECT_TRUE(t.atTheEnd());
         EXPECT_EQ(t.view->horizontalScrollBar()->value(), 0);
         EXPECT_NE(t.viewPixels(), before);
         EXPECT_EQ(t.view->selStart(), t.view->length()); // the caret went along
     }},
    {"ScrollBarToTheBottomFollowsAgain",
     [](TrafficViewReadingTest &t) {
         t.sendLines(0, 80);
         ASSERT_TRUE(waitUntil([&] { return t.atTheEnd(); }));
         QScrollBar *bar = t.view->verticalScrollBar();
         ASSERT_TRUE(turnWheel(t.view->viewport(), 1));
         ASSERT_FALSE(t.atTheEnd());
         t.sendLines(80, 3);
         ASSERT_FALSE(t.atTheEnd());
         // The slider dragged down past the bar's end.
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
         ASSERT_TRUE(movePointer(bar, QPoint(grip.x(), bar->height() + 40)));
         ASSERT_TRUE(releaseButton(bar, QPoint(grip.x(), bar->height() + 41)));
         ASSERT_EQ(bar->value(), bar->maximum());
         t.sendLines(83, 3);
         EXPECT_TRUE(t.atTheEnd());
     }},
    {"ADragDuringADripSelectsWhatTheMouseCoveredAndCopyCopiesIt",
     [](TrafficViewReadingTest &t) {
         t.sendLines(0, 10);
         const std::int64_t from = t.view->lineStart(2), to = t.view->lineStart(4) + 4;
         QWidget *viewport = t.view->viewport();
         ASSERT_TRUE(pressButton(viewport, t.cellCentre(from) - QPoint(t.view->cellRect(from).width() / 3, 0)));
         t.sendLines(10, 20);
         ASSERT_TRUE(movePointer(viewport, t.cellCentre(t.view->lineStart(3))));
         t.sendLines(30, 20);
         ASSERT_TRUE(releaseButton(viewport, t.cellCentre(to) - QPoint(t.view->cellRect(to).width() / 3, 0)));
         EXPECT_EQ(t.view->selStart(), from);
         EXPECT_EQ(t.view->selLength(), to - from);
         t.sendLines(50, 10);
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
         EXPECT_EQ(t.clipboardText().toStdString(),
                   "line 002CHR(13)CHR(10)\nline 003CHR(13)CHR(10)\nline");
     }},
    {"SelectAllThenCopyWithArrivalsBetweenCopiesWhatWasSelected",
     [](TrafficViewReadingTest &t) {
         t.sendLines(0, 5);
         ASSERT_TRUE(quay::test::click(t.view->viewport()));
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
         const std::string selected = t.shownWithLf(0, t.view->length());
         const std::int64_t length = t.view->length();
         t.sendLines(5, 5);
         EXPECT_EQ(t.view->selLength(), length);
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
         EXPECT_EQ(t.clipboardText().toStdString(), selected);
         EXPECT_EQ(t.primarySelection().toStdString(), selected);
     }},
    {"KeyboardCaretSelectsWithShiftAndCopies",
     [](TrafficViewReadingTest &t) {
         t.sendLines(0, 5);
         ASSERT_TRUE(quay::test::click(t.view->viewport(), t.cellCentre(t.view->lineStart(1) + 2)));
         ASSERT_TRUE(pressKey(Qt::Key_Home));
         ASSERT_TRUE(pressKey(Qt::Key_Right));
         ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Right));
         ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Down));
         ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_End));
         t.sendLines(5, 3); // the selection stays as it is
         EXPECT_EQ(t.view->selStart(), t.view->lineStart(1) + 1);
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
         EXPECT_EQ(t.clipboardText().toStdString(), "ine 001CHR(13)CHR(10)\nline 002CHR(13)CHR(10)");
         EXPECT_EQ(t.primarySelection(), t.clipboardText());

         // Up and Page Up move the caret; Ctrl+Shift+Home selects to the start.
         ASSERT_TRUE(pressKey(Qt::Key_Up));
         EXPECT_EQ(t.view->selLength(), 0);
         EXPECT_EQ(t.view->lineAt(t.view->selStart()), 1);
         ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_PageUp));
         EXPECT_EQ(t.view->lineAt(t.view->selStart()), 0);
         EXPECT_EQ(t.view->lineAt(t.view->selStart() + t.view->selLength()), 1);
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::SHIFT | Qt::Key_End));
         EXPECT_EQ(t.view->selLength(), t.view->length() - t.view->selStart());
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_End));
         EXPECT_TRUE(t.view->isFollowing());
     }},
    {"FocusShowsACaretAndTheMarkOfTheOtherBoxes",
     [](TrafficViewReadingTest &t) {
         t.sendLines(0, 3);
         // A text box beside the view (the port box is disabled while a client is connected).
         auto *portBox = new QLineEdit(t.view->parentWidget());
         portBox->setGeometry(t.view->x(), 0, 100, 14);
         portBox->show();
         portBox->setFocus();
         ASSERT_TRUE(waitUntil([&] { return portBox->hasFocus(); }));
         const QImage viewUnfocused = t.view->grab().toImage();
         const QImage portFocused = portBox->grab().toImage();
         t.view->setFocus();
         ASSERT_TRUE(waitUntil([&] { return t.view->hasFocus(); }));
         const QImage viewFocused = t.view->grab().toImage();
         const QPoint top(t.view->width() / 2, 0);
         EXPECT_NE(viewFocused.pixel(top), viewUnfocused.pixel(top));
         EXPECT_EQ(viewFocused.pixel(top), portFocused.pixel(portBox->width() / 2, 0));
         // The caret: a bar in the caret's cell, there only with the focus.
         const QRect caret = t.view->cellRect(t.view->selStart()).translated(t.view->viewport()->pos());
         EXPECT_NE(viewFocused.copy(caret), viewUnfocused.copy(caret));
     }},
    {"ASelectionIsThePrimarySelectionWithLfLineEnds",
     [](TrafficViewReadingTest &t) {
         partsOf(*t.window).hideCharCodesAction()->trigger();
         t.peerSends(*t.peer, "first\r\nsecond\rthird\n");
         const std::int64_t to = t.view->lineStart(2) + 3;
         ASSERT_TRUE(pressButton(t.view->viewport(), t.cellCentre(1) - QPoint(t.view->cellRect(1).width() / 3, 0)));
         ASSERT_TRUE(movePointer(t.view->viewport(), t.cellCentre(to - 1)));
         ASSERT_TRUE(releaseButton(t.view->viewport(), t.cellCentre(to) - QPoint(t.view->cellRect(to).width() / 3, 0)));
         EXPECT_EQ(t.primarySelection(), QStringLiteral("irst\nsecond\nthi"));
     }},
    {"CopyAsTagsOfEveryByteSendsThemBack", [](TrafficViewReadingTest &t) { copyAsTagsRoundTrip(t, false, false); }},
    {"CopyAsTagsUnderHideCharacterCodesIncludesTheHiddenBytes",
     [](TrafficViewReadingTest &t) { copyAsTagsRoundTrip(t, false, true); }},
    {"CopyAsTagsUnderHideAnsiCodesIncludesTheSequence",
     [](TrafficViewReadingTest &t) { copyAsTagsRoundTrip(t, true, false); }},
    {"CopyAsTagsUnderBothFilters", [](TrafficViewReadingTest &t) { copyAsTagsRoundTrip(t, true, true); }},
    {"ALargeCopyLetsTheEventLoopTurnAndIsExact",
     [](TrafficViewReadingTest &t) {
         const std::string sent = t.sendText(std::size_t{24} << 20);
         // What arrives during the copy comes after the selection and is not copied.
         const int turns = t.copyAllCountingTurns([&t] { t.peer->write("later\r\n"); });
         EXPECT_GT(turns, 0);
         EXPECT_TRUE(t.clipboardText() == TrafficViewReadingTest::withLf(sent));
         EXPECT_EQ(t.view->viewport()->cursor().shape(), Qt::IBeamCursor);
         ASSERT_TRUE(waitUntil([&] { return t.view->length() == static_cast<std::int64_t>(sent.size()) + 7; }));
     }},
    {"ACopyStoppedByClearWindowLeavesTheClipboardAndSaysSo",
     [](TrafficViewReadingTest &t) {
         t.sendText(std::size_t{24} << 20);
         ShownMessage shown;
         ModalScript script;
         script.then(answerMessageBox(&shown));
         QAction *clearWindow = partsOf(*t.window).clearWindowAction();
         const int turns = t.copyAllCountingTurns([clearWindow] { clearWindow->trigger(); });
         EXPECT_EQ(turns, 1);
         ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
         EXPECT_EQ(shown.text.toStdString(),
                   "The copy was stopped because the window's text changed. Nothing was copied; "
                   "the clipboard holds what it held before.");
         EXPECT_EQ(t.clipboardText(), QStringLiteral("before"));
         EXPECT_EQ(t.view->length(), 0);
         // The window reads on: the next arrival is its text.
         t.peerSends(*t.peer, "next");
         EXPECT_EQ(t.view->text(), "next");
     }},
    {"CopyAboveTheLimitIsRefusedWithAMessageAndJustUnderItIsExact",
     [](TrafficViewReadingTest &t) {
         // Each 128 shows as the eight characters of its marker (the limit in an eighth of the
         // bytes) and copies as the ten of its tag.
         const std::int64_t limit = TrafficView::kCopyLimit;
         const std::string bytes(static_cast<std::size_t>(limit / 8), '\x80');
         t.peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
         t.peer->write("s", 1);
         ASSERT_TRUE(waitUntil([&] { return t.view->length() == limit + 1; }, 180000));
         t.view->setFocus();
         ASSERT_TRUE(waitUntil([&] { return t.view->hasFocus(); }));
         // The message box opens from the menu: keys that open it would be left to it. The
         // window manager hands the keyboard back once the box has gone; keys sent before that
         // would go nowhere.
         auto refused = [&t](const QString &item, std::int64_t selected) {
             QGuiApplication::clipboard()->setText(QStringLiteral("before"));
             ASSERT_TRUE(activateAndWait(t.view));
             ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
             ShownMessage shown;
             ModalScript script;
             script.then(answerMessageBox(&shown));
             t.chooseFromMenu(item);
             ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
             EXPECT_EQ(t.view->selLength(), selected);
             EXPECT_EQ(shown.text.toStdString(),
                       "The selection is too large to copy: the clipboard takes at most "
                       "268,435,456 characters. Nothing was copied. Use File > Save... to keep "
                       "the text in a file.");
             EXPECT_EQ(t.clipboardText(), QStringLiteral("before"));
             EXPECT_EQ(t.window->socket().state(), quay::SocketControl::Connected);
         };
         refused(QStringLiteral("Copy"), limit + 1);
         refused(QStringLiteral("Copy as Tags"), limit + 1);

         // One character less is copied, exactly.
         ASSERT_TRUE(activateAndWait(t.view));
         ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Left));
         ASSERT_EQ(t.view->selLength(), limit);
         ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
         // A copy this large is made between turns of the event loop.
         ASSERT_TRUE(waitUntil([&] { return t.clipboardText() != QStringLiteral("before"); }, 60000));
         const QString copied = t.clipboardText();
         ASSERT_EQ(copied.size(), limit);
         bool eachMarkerWhole = true;
         for (qsizetype at = 0; at < copied.size() && eachMarkerWhole; at += 8)
             eachMarkerWhole = QStringView(copied).sliced(at, 8) == u"CHR(128)";
         EXPECT_TRUE(eachMarkerWhole);
     }},
};

TEST_P(TrafficViewReadingTest, WhileTrafficFlows) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Reader, TrafficViewReadingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReadingCase> &info) { return std::string(info.param.name); });

} // namespace
