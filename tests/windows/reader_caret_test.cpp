// SPDX-License-Identifier: MIT
// What a screen reader on the real accessibility bus hears of the traffic view's caret and
// selection: keys typed through the X server that move and select by characters and by words,
// and the match View > Find... selects; and what it hears when Find finds nothing.
#include "mainwindow/find_box.h"
#include "server/server_fixture.h"
#include "support/accessibility_bus.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>

#include <string>

using namespace quay::test;

namespace {

const QString kViewName = QStringLiteral("Received data");
const QString kFindBoxName = QStringLiteral("Find what:");

// The caret or the selection of a text, as the reader heard it last.
struct Heard {
    QString caret;     // its offset
    QString selection; // "start end", or "none none"
};

class ServerWithListener : public ServerWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(reader.start(ScreenReader::Listening::TextAndNames)) << reader.error().toStdString();
        ServerWindowTest::SetUp();
    }
    void TearDown() override {
        EXPECT_TRUE(reader.running());
        EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
    }

    // What the reader heard last of the named text's caret and selection since it last forgot.
    Heard heardOf(const QString &name) {
        Heard heard;
        for (const QString &line : reader.lines()) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("caret-moved") && words.mid(3).join(u' ') == name)
                heard.caret = words.value(1);
            else if (words.value(0) == QLatin1String("selection-changed") && words.mid(4).join(u' ') == name)
                heard.selection = words.value(1) + u' ' + words.value(2);
        }
        return heard;
    }

    // Waits until the reader has heard both of the view's caret and selection since it last
    // forgot, and says what it heard.
    Heard heardOfView() {
        waitUntil([&] {
            const Heard heard = heardOf(kViewName);
            return !heard.caret.isEmpty() && !heard.selection.isEmpty();
        }, 10000);
        return heardOf(kViewName);
    }

    ScreenReader reader;
};

// Each key in the view, and where it leaves the selection and the caret.
struct Step {
    QKeyCombination key;
    std::int64_t selStart;
    std::int64_t selEnd;
    std::int64_t caret;
};

// The accessible caret is the selection's moving end, and Ctrl with Left and Right moves (with
// Shift, selects) by words: runs of word characters, and each marker the view shows.
TEST_F(ServerWithListener, KeysMoveTheCaretTheReaderHearsByCharactersAndWords) {
    auto peer = connectPeer();
    peerSends(*peer, "alpha, beta_1\r\nxy\tz");
    auto *view = partsOf(*window).trafficView();
    // 0 "alpha", 5 ", ", 7 "beta_1", 13 CHR(13), 20 CHR(10), 27 CR LF, 29 "xy", 31 CHR(9), 37 "z"
    ASSERT_EQ(view->text(), "alpha, beta_1CHR(13)CHR(10)\r\nxyCHR(9)z");
    view->setFocus();
    ASSERT_TRUE(activateAndWait(view));

    const QKeyCombination home(Qt::CTRL | Qt::Key_Home);
    const QKeyCombination right(Qt::Key_Right);
    const QKeyCombination left(Qt::Key_Left);
    const QKeyCombination shiftRight(Qt::SHIFT | Qt::Key_Right);
    const QKeyCombination wordRight(Qt::CTRL | Qt::Key_Right);
    const QKeyCombination wordLeft(Qt::CTRL | Qt::Key_Left);
    const QKeyCombination selectWordRight(Qt::CTRL | Qt::SHIFT | Qt::Key_Right);
    const QKeyCombination selectWordLeft(Qt::CTRL | Qt::SHIFT | Qt::Key_Left);
    const Step steps[] = {
        {home, 0, 0, 0},
        {shiftRight, 0, 1, 1},
        {selectWordRight, 0, 7, 7},
        {wordRight, 13, 13, 13},
        {wordRight, 20, 20, 20},
        {wordRight, 29, 29, 29}, // over the line end to the next line's first word
        {wordRight, 31, 31, 31},
        {wordRight, 37, 37, 37},
        {wordRight, 38, 38, 38}, // no word after: the end
        {wordLeft, 37, 37, 37},
        {wordLeft, 31, 31, 31},
        {wordLeft, 29, 29, 29},
        {selectWordLeft, 20, 29, 20}, // the moving end is the selection's start
        {selectWordLeft, 13, 29, 13},
        {shiftRight, 14, 29, 14},
        {selectWordRight, 20, 29, 20},
        {right, 29, 29, 29},
        {left, 27, 27, 27}, // back over the CR LF pair at once
        {wordLeft, 20, 20, 20},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step &step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        reader.forgetLines();
        ASSERT_TRUE(pressKey(step.key));
        // The accessibility bus hands the keys to screen readers first: they come a little late.
        waitUntil([&] {
            return view->caretPosition() == step.caret && view->selStart() == step.selStart
                && view->selStart() + view->selLength() == step.selEnd;
        });
        EXPECT_EQ(view->selStart(), step.selStart);
        EXPECT_EQ(view->selStart() + view->selLength(), step.selEnd);
        EXPECT_EQ(view->caretPosition(), step.caret);
        const Heard heard = heardOfView();
        EXPECT_EQ(heard.caret, QString::number(step.caret));
        EXPECT_EQ(heard.selection, step.selStart == step.selEnd
                                       ? QStringLiteral("none none")
                                       : QStringLiteral("%1 %2").arg(step.selStart).arg(step.selEnd));
    }
}

// Find's match is the view's selection, and the reader hears it so, from the view; a search that
// finds nothing is heard as the find box's description, where the box has the focus and where it
// comes forward to take it.
TEST_F(ServerWithListener, FindIsHeardFoundOrNot) {
    auto peer = connectPeer();
    peerSends(*peer, "hay needle hay\r\n");
    auto *box = partsOf(*window).findBox();
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_F));
    ASSERT_TRUE(waitUntil([&] { return box->isActiveWindow(); }));
    ASSERT_TRUE(typeText(QStringLiteral("needle")));
    // The accessibility bus hands the keys to screen readers first: they come a little late.
    ASSERT_TRUE(waitUntil([&] { return heardOf(kFindBoxName).caret == QLatin1String("6"); }));

    reader.forgetLines();
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !box->isSearching(); }));
    const Heard found = heardOfView();
    EXPECT_EQ(found.selection, QStringLiteral("4 10"));
    EXPECT_EQ(found.caret, QStringLiteral("10"));

    const QString cannotFind = QStringLiteral("Cannot find \"zebra\".");
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
    ASSERT_TRUE(typeText(QStringLiteral("zebra")));
    reader.forgetLines();
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([&] {
        const QStringList said = reader.linesStartingWith(QStringLiteral("description-changed text "));
        return !said.isEmpty() && said.last().endsWith(u' ' + cannotFind);
    }, 10000)) << reader.lines().join(u'\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), box->textBox);

    // Closed, and F3 in the view: nothing there either, and the box comes forward to say so.
    ASSERT_TRUE(pressKey(Qt::Key_Escape));
    ASSERT_TRUE(waitUntil([&] { return !box->isVisible(); }));
    ASSERT_TRUE(activateAndWait(partsOf(*window).trafficView()));
    reader.forgetLines();
    ASSERT_TRUE(pressKey(Qt::Key_F3));
    ASSERT_TRUE(waitUntil([&] { return box->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), box->textBox);
    EXPECT_TRUE(waitUntil([&] {
        const QStringList lines = reader.lines();
        const qsizetype focus = lines.indexOf(QRegularExpression(QStringLiteral("^focus Find what: \\d+$")));
        return focus >= 0 && lines.value(focus + 1) == QStringLiteral("focus-description ") + cannotFind;
    }, 10000)) << reader.lines().join(u'\n').toStdString();
}

} // namespace
