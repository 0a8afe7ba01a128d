// The send line, its buttons and the Keys menu, against a real peer.
#include "server/server_fixture.h"
#include "support/modal_script.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using quay::MainWindow;
using namespace quay::test;

namespace {

class SendingTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = ConnectPeer();
        ASSERT_TRUE(ActivateWindow(window.get()));
    }

    void Type(const QString &text) {
        QLineEdit *line = window->cmbSend->lineEdit();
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

    QStringList History() const {
        QStringList items;
        for (int i = 0; i < window->cmbSend->count(); ++i)
            items << window->cmbSend->itemText(i);
        return items;
    }

    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(SendingTest, SendAndSendCrLfPutTheExpandedLineOnTheWire) {
    Type("ok<IAC><DO><CHR(1)>");
    window->cmdSend->click();
    EXPECT_EQ(PeerReceives(*peer, 5), "ok\xff\xfd\x01");
    EXPECT_EQ(window->cmbSend->currentText(), "");

    // Enter in the send line presses Send + CRLF.
    Type("abc<CR>");
    EXPECT_EQ(window->defaultButton(), window->cmdSendCRLF);
    QTest::keyClick(window->cmbSend->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(PeerReceives(*peer, 6), "abc\r\r\n");
    EXPECT_EQ(History(), QStringList({"abc<CR>", "ok<IAC><DO><CHR(1)>"}));
    EXPECT_EQ(window->cmbSend->currentText(), "");
    EXPECT_EQ(QApplication::focusWidget(), window->cmbSend);
}

TEST_F(SendingTest, EmptyLineRules) {
    window->txtData->setFocus();
    window->cmdSend->click();
    EXPECT_TRUE(History().isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == window->cmbSend; }));

    // With CR LF even the empty line goes out, and stands in the history.
    window->cmdSendCRLF->click();
    EXPECT_EQ(PeerReceives(*peer, 2), "\r\n");
    EXPECT_EQ(History(), QStringList({""}));

    Type(" ");
    window->cmdSend->click();
    EXPECT_EQ(PeerReceives(*peer, 1), " ");
}

TEST_F(SendingTest, HistoryKeepsRepeatsNewestFirst) {
    for (const char *line : {"a", "b", "a"}) {
        Type(QString::fromLatin1(line));
        window->cmdSend->click();
    }
    EXPECT_EQ(PeerReceives(*peer, 3), "aba");
    EXPECT_EQ(History(), QStringList({"a", "b", "a"}));
}

TEST_F(SendingTest, Latin1CharactersGoOutAsSingleBytes) {
    Type(QStringLiteral("\u00e9\u00ff"));
    window->cmdSend->click();
    EXPECT_EQ(PeerReceives(*peer, 2), "\xe9\xff");
}

TEST_F(SendingTest, CharacterBeyondLatin1IsRefusedWithAMessageAndKept) {
    Type(QStringLiteral("x\u20ac"));
    ShownMessage shown;
    ModalScript script;
    script.then(AnswerMessageBox(&shown));
    window->cmdSend->click();
    EXPECT_TRUE(shown.text.contains("U+20AC")) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("<CHR(n)>"));
    EXPECT_EQ(shown.title, "Quaystand");
    EXPECT_EQ(window->cmbSend->currentText(), QStringLiteral("x\u20ac"));
    EXPECT_TRUE(History().isEmpty());

    // Nothing went out: the next line is the first thing the peer sees.
    Type("next");
    window->cmdSend->click();
    EXPECT_EQ(PeerReceives(*peer, 4), "next");
}

TEST_F(SendingTest, FailedExpansionSendsNothingLogsAndKeepsTheLine) {
    Type("a<CHR(9e9)>");
    window->cmdSendCRLF->click();
    EXPECT_EQ(window->cmbSend->currentText(), "a<CHR(9e9)>");
    EXPECT_EQ(ErrorLogLineCount(), 1);
    EXPECT_NE(ReadErrorLog().find(" frmMain ParseSpecialChars - "), std::string::npos);

    Type("next");
    window->cmdSend->click();
    EXPECT_EQ(PeerReceives(*peer, 4), "next");
}

TEST_F(SendingTest, KeysMenuAppendsItsTagAtTheEndWhereverTheCaretIs) {
    Type("abc");
    window->cmbSend->lineEdit()->setCursorPosition(1);
    window->findChild<QAction *>("mnuKeysEsc")->trigger();
    EXPECT_EQ(window->cmbSend->currentText(), "abc<ESC>");
    EXPECT_EQ(window->cmbSend->lineEdit()->cursorPosition(), 8);

    window->findChild<QAction *>("mnuKeysIacArray(13)")->trigger();
    window->findChild<QAction *>("mnuKeysIacArray(23)")->trigger();
    window->findChild<QAction *>("mnuKeysChrArray(32)")->trigger();
    EXPECT_EQ(window->cmbSend->currentText(), "abc<ESC><WILL><CHR(24)><DEL>");
}

TEST_F(SendingTest, KeysShortcutsWorkWithTheFocusInTheSendLineOrTheView) {
    Type("");
    for (QWidget *focus : {static_cast<QWidget *>(window->cmbSend->lineEdit()),
                           static_cast<QWidget *>(window->txtData)}) {
        focus->setFocus();
        window->cmbSend->setEditText(QString());
        ASSERT_TRUE(PressKeys(QKeySequence("Ctrl+E, Ctrl+U, Ctrl+D, Ctrl+R")));
        ASSERT_TRUE(PressKey(Qt::CTRL | Qt::Key_L));
        EXPECT_EQ(window->cmbSend->currentText(), "<ESC><UP><DOWN><RIGHT><LEFT>")
            << focus->objectName().toStdString();
    }
}

TEST_F(SendingTest, KeysSubmenusHoldEveryItem) {
    const auto count = [&](const char *name) {
        return window->findChild<QMenu *>(name)->actions().size();
    };
    EXPECT_EQ(count("mnuKeysArrow"), 4);
    EXPECT_EQ(count("mnuKeysChr"), 33);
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

TEST_F(ServerWindowTest, SendButtonsStayDisabledWithoutAClient) {
    window->cmbSend->lineEdit()->setFocus();
    QTest::keyClicks(window->cmbSend->lineEdit(), "typed");
    EXPECT_FALSE(window->cmdSend->isEnabled());
    EXPECT_FALSE(window->cmdSendCRLF->isEnabled());
}

TEST_F(ServerWindowTest, NewClientEmptiesTheViewAndTheHistory) {
    auto first = ConnectPeer();
    PeerSends(*first, "one");
    window->cmbSend->setEditText("line");
    window->cmdSend->click();
    ASSERT_EQ(window->cmbSend->count(), 1);
    first->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return IsListeningAgain(); }));
    EXPECT_EQ(window->cmbSend->count(), 1);

    auto second = ConnectPeer();
    EXPECT_EQ(window->cmbSend->count(), 0);
    EXPECT_EQ(window->txtData->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), window->cmbSend);
}

} // namespace
