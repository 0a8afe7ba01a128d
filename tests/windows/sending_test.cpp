// SPDX-License-Identifier: MIT
// The send line, its buttons and the Keys menu, against a real peer.
#include "core/tags.h"
#include "mainwindow/control_char_tags.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

using quay::MainWindow;
using namespace quay::test;

namespace {

// Drives a server window's send line, its two buttons and the Keys menu, and checks the bytes that
// arrive at a real socket on the other side. Most tests use this fixture, which connects a peer
// before each test; they type a line, press a button or trigger an action, then compare wire,
// history and edit text. The tag conversion is tested by direct calls without a window. The last
// two tests use the base fixture, since one needs no client and the other makes its own.
class SendingTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
        ASSERT_TRUE(activateAndWait(window.get()));
    }

    // Focus and clearing come first, so a line that an earlier refused send left in place does not
    // mix with the new text.
    void typeIntoSendLine(const QString &text) {
        QLineEdit *line = partsOf(*window).sendLine()->lineEdit();
        line->setFocus();
        line->clear();
        // QTest types ASCII only; other characters arrive as if pasted.
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClicks(line, QString(c));
            else
                line->insert(QString(c));
        }
    }

    // Index 0 is the top of the drop-down list, so the newest line comes first.
    QStringList history() const {
        QStringList items;
        for (int i = 0; i < partsOf(*window).sendLine()->count(); ++i)
            items << partsOf(*window).sendLine()->itemText(i);
        return items;
    }

    // Held for the whole test, because destroying a QTcpSocket closes its connection.
    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(SendingTest, SendAndSendCrLfPutTheExpandedLineOnTheWire) {
    typeIntoSendLine("ok<IAC><DO><CHR(1)>");
    partsOf(*window).sendButton()->click();
    // Five bytes: the two letters, 255 for IAC, 253 for DO, and 1 from the numeric tag.
    EXPECT_EQ(peerReceives(*peer, 5), "ok\xff\xfd\x01");
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "");

    // Enter in the send line presses Send + CRLF.
    typeIntoSendLine("abc<CR>");
    EXPECT_EQ(window->defaultButton(), partsOf(*window).sendCrLfButton());
    QTest::keyClick(partsOf(*window).sendLine()->lineEdit(), Qt::Key_Return);
    // The tag gives one CR and the button adds CR LF, so three letters become 3 + 1 + 2 = 6 bytes.
    EXPECT_EQ(peerReceives(*peer, 6), "abc\r\r\n");
    // The history holds lines as typed, with their tags, not the expanded bytes.
    EXPECT_EQ(history(), QStringList({"abc<CR>", "ok<IAC><DO><CHR(1)>"}));
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "");
    // The line edit of an editable QComboBox has the combo box as its focus proxy, so the combo
    // box is what focusWidget() reports.
    EXPECT_EQ(QApplication::focusWidget(), partsOf(*window).sendLine());
}

TEST_F(SendingTest, EmptyLineRules) {
    // The focus starts elsewhere, so the check below shows that an empty Send moves it to the send
    // line.
    partsOf(*window).trafficView()->setFocus();
    partsOf(*window).sendButton()->click();
    EXPECT_TRUE(history().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == partsOf(*window).sendLine(); }));

    // With CR LF even the empty line goes out, and stands in the history.
    partsOf(*window).sendCrLfButton()->click();
    // Anything the plain Send had put out would stand before these two bytes.
    EXPECT_EQ(peerReceives(*peer, 2), "\r\n");
    EXPECT_EQ(history(), QStringList({""}));

    // A single space is not an empty line: it is sent untrimmed.
    typeIntoSendLine(" ");
    partsOf(*window).sendButton()->click();
    EXPECT_EQ(peerReceives(*peer, 1), " ");
}

TEST_F(SendingTest, HistoryKeepsRepeatsNewestFirst) {
    // The second "a" gets an entry of its own; it neither replaces nor moves the first.
    for (const char *line : {"a", "b", "a"}) {
        typeIntoSendLine(QString::fromLatin1(line));
        partsOf(*window).sendButton()->click();
    }
    EXPECT_EQ(peerReceives(*peer, 3), "aba");
    EXPECT_EQ(history(), QStringList({"a", "b", "a"}));
}

TEST_F(SendingTest, Latin1CharactersGoOutAsSingleBytes) {
    typeIntoSendLine(QStringLiteral("\u00e9\u00ff"));
    partsOf(*window).sendButton()->click();
    // One byte for each character, E9 and FF; UTF-8 would have made four.
    EXPECT_EQ(peerReceives(*peer, 2), "\xe9\xff");
}

TEST_F(SendingTest, CharacterBeyondLatin1IsRefusedWithAMessageAndKept) {
    typeIntoSendLine(QStringLiteral("x\u20ac"));
    ShownMessage shown;
    ModalScript script;
    // The answer is set up before the click, because a modal box holds up click() until it is
    // closed.
    script.then(answerMessageBox(&shown));
    partsOf(*window).sendButton()->click();
    EXPECT_TRUE(shown.text.contains("U+20AC")) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("<CHR(n)>"));
    EXPECT_EQ(shown.title, "Quaystand");
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), QStringLiteral("x\u20ac"));
    EXPECT_TRUE(history().isEmpty());

    // Nothing went out: the next line is the first thing the peer sees.
    typeIntoSendLine("next");
    partsOf(*window).sendButton()->click();
    EXPECT_EQ(peerReceives(*peer, 4), "next");
}

TEST_F(SendingTest, FailedExpansionSendsNothingLogsAndKeepsTheLine) {
    typeIntoSendLine("a<CHR(9e9)>");
    partsOf(*window).sendCrLfButton()->click();
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "a<CHR(9e9)>");
    EXPECT_EQ(errorLogLineCount(), 1);
    EXPECT_NE(readErrorLog().find(" frmMain ParseSpecialChars - "), std::string::npos);

    typeIntoSendLine("next");
    partsOf(*window).sendButton()->click();
    // Had the "a" or the CR LF of the failed line gone out, it would come before "next": a line is
    // sent whole or not at all.
    EXPECT_EQ(peerReceives(*peer, 4), "next");
}

TEST_F(SendingTest, KeysMenuAppendsItsTagAtTheEndWhereverTheCaretIs) {
    typeIntoSendLine("abc");
    // The caret stands between "a" and "b", yet the tag goes after "c" and the caret follows it: 3
    // + 5 = 8.
    partsOf(*window).sendLine()->lineEdit()->setCursorPosition(1);
    window->findChild<QAction *>("mnuKeysEsc")->trigger();
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "abc<ESC>");
    EXPECT_EQ(partsOf(*window).sendLine()->lineEdit()->cursorPosition(), 8);

    // The number in an action's name is its index, not the code it inserts: 23 gives CHR(24), and
    // 32 gives DEL, which is 127.
    window->findChild<QAction *>("mnuKeysIacArray(13)")->trigger();
    window->findChild<QAction *>("mnuKeysIacArray(23)")->trigger();
    window->findChild<QAction *>("mnuKeysChrArray(32)")->trigger();
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "abc<ESC><WILL><CHR(24)><DEL>");
}

TEST_F(SendingTest, KeysShortcutsWorkWithTheFocusInTheSendLineOrTheView) {
    typeIntoSendLine("");
    for (QWidget *focus : {static_cast<QWidget *>(partsOf(*window).sendLine()->lineEdit()),
                           static_cast<QWidget *>(partsOf(*window).trafficView())}) {
        focus->setFocus();
        // Tags are appended, so the second round needs an empty line again.
        partsOf(*window).sendLine()->setEditText(QString());
        // A QKeySequence holds at most four keys, so the fifth is pressed separately. Qt offers
        // each key to the focused widget first, and a widget that claimed one would keep it from
        // the menu, hence both focus places.
        ASSERT_TRUE(pressKeys(QKeySequence("Ctrl+E, Ctrl+U, Ctrl+D, Ctrl+R")));
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_L));
        EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "<ESC><UP><DOWN><RIGHT><LEFT>")
            << focus->objectName().toStdString();
    }
}

TEST_F(SendingTest, KeysSubmenusHoldEveryItem) {
    const auto count = [&](const char *name) {
        return window->findChild<QMenu *>(name)->actions().size();
    };
    EXPECT_EQ(count("mnuKeysArrow"), 4);
    EXPECT_EQ(count("mnuKeysChr"), 33);
    // actions() counts separators too, so the 29 include those at 1 and 17, and the last item is
    // at 28.
    EXPECT_EQ(count("mnuKeysIac"), 29);
    auto *iac = window->findChild<QMenu *>("mnuKeysIac");
    EXPECT_TRUE(iac->actions().at(1)->isSeparator());
    EXPECT_TRUE(iac->actions().at(17)->isSeparator());
    EXPECT_EQ(iac->actions().at(28)->text(), "36 - Environment Variables");
    EXPECT_EQ(window->findChild<QMenu *>("mnuKeysChr")->actions().at(32)->text(), "127 - Delete");
    const auto arrows = window->findChild<QMenu *>("mnuKeysArrow")->actions();
    EXPECT_EQ(arrows.at(2)->text(), "&Right");
    EXPECT_EQ(arrows.at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
}

// Control characters in the send line show as tags, the caret keeps its place among the
// characters around it, and the line sends what it sent before.
TEST(ControlCharsAsTagsTest, ShowsTagsThatSendTheSameBytes) {
    // A cursor is the index of the character it stands before. In the first case it is 3, before
    // "b"; two characters become two four-character tags, so it ends at 1 + 4 + 4 = 9.
    struct Case {
        const char *name;
        QString text;
        int cursor;
        QString shown;
        int cursorAfter;
    };
    // QStringLiteral takes its length from the literal, so the text that starts with a NUL keeps
    // all three characters.
    const Case cases[] = {
        {"CR LF before the caret", QStringLiteral("a\r\nb"), 3, QStringLiteral("a<CR><LF>b"), 9},
        {"caret before a tab", QStringLiteral("a\tb"), 1, QStringLiteral("a<TAB>b"), 1},
        {"caret at the end", QStringLiteral("\x1b[A"), 3, QStringLiteral("<ESC>[A"), 7},
        {"every named control", QStringLiteral("\x00\x7f\x1f"), 0,
         QStringLiteral("<NUL><DEL><US>"), 0},
        {"a tab inside a numeric tag", QStringLiteral("<CHR(\t65)>"), 0,
         QStringLiteral("<CHR(<TAB>65)>"), 0},
        {"128-159 as a numeric tag", QStringLiteral("x\u0085y"), 2, QStringLiteral("x<CHR(133)>y"),
         11},
        // A numeric tag here would pair with the "<CHR(" before it and send other bytes.
        {"128-159 inside a numeric tag stays", QStringLiteral("<CHR(6\u0085)>\r"), 9,
         QStringLiteral("<CHR(6\u0085)><CR>"), 9},
        {"beyond Latin-1 untouched", QStringLiteral("\u20ac\n"), 2, QStringLiteral("\u20ac<LF>"), 5},
        {"nothing to show", QStringLiteral("plain <CR>"), 4, QStringLiteral("plain <CR>"), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the call moves the caret through the pointer and the case is const.
        int cursor = c.cursor;
        const QString shown = quay::controlCharsAsTags(c.text, &cursor);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(cursor, c.cursorAfter);
        // toLatin1() cannot represent characters above U+00FF, so comparing bytes would say
        // nothing about those cases.
        const bool latin1 = std::all_of(c.text.begin(), c.text.end(),
                                        [](QChar ch) { return ch.unicode() <= 0xFF; });
        if (latin1) {
            // Both forms must expand alike: "a<TAB>b" and the text with a real tab both give "a",
            // 9, "b".
            EXPECT_EQ(quay::expandSpecialChars(shown.toLatin1().toStdString()),
                      quay::expandSpecialChars(c.text.toLatin1().toStdString()));
        }
    }
}

TEST_F(ServerWindowTest, SendButtonsStayDisabledWithoutAClient) {
    // With text in the line, the disabled buttons cannot be put down to an empty one.
    partsOf(*window).sendLine()->lineEdit()->setFocus();
    QTest::keyClicks(partsOf(*window).sendLine()->lineEdit(), "typed");
    EXPECT_FALSE(partsOf(*window).sendButton()->isEnabled());
    EXPECT_FALSE(partsOf(*window).sendCrLfButton()->isEnabled());
}

TEST_F(ServerWindowTest, NewClientEmptiesTheViewAndTheHistory) {
    keepNoEarlierConnections();
    auto first = connectPeer();
    peerSends(*first, "one");
    partsOf(*window).sendLine()->setEditText("line");
    partsOf(*window).sendButton()->click();
    ASSERT_EQ(partsOf(*window).sendLine()->count(), 1);
    first->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    // Disconnecting leaves the history alone; it is emptied when the next client connects.
    EXPECT_EQ(partsOf(*window).sendLine()->count(), 1);

    auto second = connectPeerKeepingEvents();
    EXPECT_EQ(partsOf(*window).sendLine()->count(), 0);
    // The new connection's own event lines may stand in the view, so they are taken out before the
    // comparison.
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "");
    EXPECT_EQ(QApplication::focusWidget(), partsOf(*window).sendLine());
}

} // namespace
