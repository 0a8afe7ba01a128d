// SPDX-License-Identifier: MIT
// Saved messages, their file and Enter's line ending, at a real window with a real peer.
#include "dialogs/list_editor.h"
#include "mainwindow/message_dialog.h"
#include "mainwindow/messages_file.h"
#include "mainwindow/messages_store.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "tools/file_dialogs.h"
#include "tools/sending_dialogs.h"
#include "windows/messages_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace quay;
using namespace quay::test;

namespace {

// The book is compared whole after a trip through JSON. repliesOn false and a line ending of Cr
// are not what a missing field reads as, so losing either on the way would make the books differ.
TEST(MessagesFile, RoundTripKeepsEverything) {
    MessagesBook book;
    // The third value is the digit of the Ctrl shortcut. 1 and 9 are the ends of its range and 0
    // stands for no shortcut. The \xe9 must stay last in its literal, since a hex escape takes in
    // every hex digit that follows it.
    book.messages = {{"Log in & go", "guest<CR>\xe9", 1}, {"Break", "<IAC><BRK>", 0},
                     {"Nine", "x", 9}};
    ReplyRuleText expression;
    expression.match = ReplyRuleText::Match::Expression;
    // The doubled backslash is C++ escaping: the pattern holds \w, and the reply below holds \1
    // for the group it captures. Backslashes here and the quotes in the second rule's reply need
    // escaping again in JSON, and must come back unchanged.
    expression.pattern = "user (\\w+)\xff";
    expression.reply = "\\1<CRLF>";
    expression.repeat = ReplyRuleText::Repeat::EveryTime;
    expression.delayMs = 250;
    expression.enabled = false;
    ReplyRuleText line;
    line.match = ReplyRuleText::Match::StartsLine;
    line.pattern = "OK";
    line.reply = "\"quoted\"";
    book.replies = {expression, line};
    book.repliesOn = false;
    book.lineEnding = EnterLineEnding::Cr;
    const ReadMessages read = readMessagesJson(messagesJson(book));
    ASSERT_TRUE(read.book) << read.problem.toStdString();
    EXPECT_EQ(*read.book, book);
}

// A file may leave out fields. Without a shortcut the message reads as 0, without settings the
// line ending is CrLf, and replies are on.
TEST(MessagesFile, WhatIsMissingTakesItsDefault) {
    const ReadMessages read = readMessagesJson(R"({"messages": [{"name": "a", "text": "b"}]})");
    ASSERT_TRUE(read.book) << read.problem.toStdString();
    EXPECT_EQ(read.book->messages, (std::vector<SavedMessage>{{"a", "b", 0}}));
    EXPECT_EQ(read.book->lineEnding, EnterLineEnding::CrLf);
    EXPECT_TRUE(read.book->repliesOn);
}

// One input that must be refused, with a fragment of the explanation expected for it. A fragment
// is enough, so the wording around it may change.
struct DamageCase {
    const char *json;
    const char *problem; // a part of it
};

// GoogleTest finds this by the argument's type when it prints a parameter. Without it a failure
// would show the raw bytes of the two pointers.
void PrintTo(const DamageCase &damage, std::ostream *out) { *out << damage.json; }

class MessagesFileDamage : public testing::TestWithParam<DamageCase> {};

// A refused file gives no book at all, not a partly filled one, and the problem names the place
// and the reason.
TEST_P(MessagesFileDamage, IsNamed) {
    const ReadMessages read = readMessagesJson(GetParam().json);
    EXPECT_FALSE(read.book);
    EXPECT_TRUE(read.problem.contains(QString::fromUtf8(GetParam().problem)))
        << read.problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, MessagesFileDamage,
    testing::Values(DamageCase{R"({"messages": [)", "not JSON"},
                    DamageCase{R"([1, 2])", "no JSON object"},
                    DamageCase{R"({"version": 2})", "format version 2"},
                    DamageCase{R"({"messages": [{"name": 5}]})", "Message 1 \"name\""},
                    DamageCase{R"({"messages": [{"shortcut": 10}]})", "Message 1 has a shortcut"},
                    DamageCase{R"({"messages": [{"shortcut": 3}, {"shortcut": 3}]})",
                               "Message 2 has the shortcut Ctrl+3"},
                    DamageCase{R"({"replies": [{"reply": "\u20ac"}]})", "no single byte"},
                    DamageCase{R"({"replies": [{"when": "ends"}]})", "Reply rule 1 \"when\""},
                    DamageCase{R"({"replies": [{"delayMs": -1}]})", "Reply rule 1 has a delay"},
                    DamageCase{R"({"settings": {"lineEnding": "CRLF"}})", "\"CR LF\""}),
    [](const auto &info) { return std::to_string(info.index); });

// A Quaystand window started over a messages file the test writes first, with a client.
class MessagesTest : public ServerWindowTest {
protected:
    // The window starts later, once the test has written its file.
    void SetUp() override { useConfigurationFolderOfThisTest(); }

    // Call this after writing the messages file. The qualified call runs the base's SetUp, which
    // the override above holds back. A failed ASSERT leaves only the function it stands in, so the
    // peer is connected only if the window came up, and callers check HasFatalFailure() again
    // before they use either.
    void startWithClient() {
        ServerWindowTest::SetUp();
        if (!HasFatalFailure())
            peer = connectPeer();
    }

    // Looks the action up by object name and gives null if there is none. Message items carry
    // their place in the book, counted from 0: mnuMessagesItem(1) is the second message.
    QAction *action(const char *name) const { return window->findChild<QAction *>(name); }

    // Key presses go to the active window's focused widget, so the window is activated and the
    // line focused before typing. A failed ASSERT here ends this helper, not the calling test.
    void typeIntoSendLine(const QString &text) {
        ASSERT_TRUE(activateAndWait(window.get()));
        partsOf(*window).sendLine()->lineEdit()->setFocus();
        ASSERT_TRUE(typeText(text));
    }

    // Null until startWithClient() has connected it.
    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(MessagesTest, ShortcutsAndItemsSendTheMessageAsTheSendLineWould) {
    writeFile(MessagesStore::filePath(), R"({"messages": [
        {"name": "Hello", "text": "hi<CR>", "shortcut": 1},
        {"name": "Bye", "text": "bye<CRLF>", "shortcut": 2},
        {"name": "Raw", "text": "<IAC><CHR(1)>"}]})");
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(action("mnuMessagesItem(1)")->text(), "Bye");
    // Text left waiting in the send line: a message sent by way of the line would replace it or
    // add to it, which the checks further down would show.
    typeIntoSendLine("kept");

    // The shortcuts are pressed against the order of the file, so the bytes show that each key
    // sends its own message and not simply the next one.
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(peerReceives(*peer, 5), "bye\r\n");
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(peerReceives(*peer, 3), "hi\r");
    // This message has no shortcut and goes out from its menu item. <IAC> becomes the byte 0xFF
    // and <CHR(1)> the byte 0x01, with no line ending added.
    action("mnuMessagesItem(2)")->trigger();
    EXPECT_EQ(peerReceives(*peer, 2), "\xff\x01");

    // The send line and its history are the user's: a message leaves them alone.
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "kept");
    // No entries in the combo box means that nothing was added to the history.
    EXPECT_EQ(partsOf(*window).sendLine()->count(), 0);
    // In the record as sends.
    const auto sends = [&] {
        // Joins the bytes of the sent entries in the order of the record and leaves out entries of
        // any other direction. Returning true lets the visit go on to the next entry.
        std::string sent;
        window->conversation().record().visit(
            window->conversation().receivedBytes(), [&](const auto &entry, std::string_view bytes) {
                if (entry.direction() == SessionRecord::Direction::Sent)
                    sent += bytes;
                return true;
            });
        return sent;
    };
    EXPECT_TRUE(waitUntil([&] { return sends() == "bye\r\nhi\r\xff\x01"; })) << sends();
}

// A saved message is repeated as the send line is: chosen by its place (two share a name),
// counted, with Enter's line ending.
TEST_F(MessagesTest, AMessageIsRepeatedAsTheSendLineWouldBe) {
    // With equal names only the place tells the two apart. A choice made by name could pick the
    // first, and the peer would then get "first1".
    writeFile(MessagesStore::filePath(), R"({"messages": [
        {"name": "Ping", "text": "first<COUNT>"},
        {"name": "Ping", "text": "ping <COUNT>"}]})");
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    ModalScript script;
    // The steps are queued before the action is triggered, since they have to answer its dialogs
    // as they open. The first picks the second message and accepts, and the next dialog asks for
    // the interval and the number of times.
    script
        .then([](QWidget *modal) {
            ASSERT_EQ(modal->objectName(), "frmRepeatMessage");
            auto *list = modal->findChild<QComboBox *>();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count(), 2);
            list->setCurrentIndex(1);
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        })
        .then(answerRepeatDialog({.intervalMs = 1, .times = 3}));
    action("mnuMessagesRepeat")->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    ASSERT_EQ(script.unexpected(), QStringList());
    // Each round is 8 bytes, "ping 1" and CR LF, so three rounds make 24. <COUNT> starts at 1, and
    // the CR LF is the default ending, as the file sets none.
    EXPECT_EQ(peerReceives(*peer, 24), "ping 1\r\nping 2\r\nping 3\r\n");
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "") << "the send line is the user's";
}

TEST_F(MessagesTest, AMessageWithACharacterOfNoByteIsRefusedAndSendsNothing) {
    writeFile(MessagesStore::filePath(),
              R"({"messages": [{"name": "Euro", "text": "x\u20ac"}, {"name": "Next", "text": "n"}]})");
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    ShownMessage shown;
    {
        // The script's scope covers just this trigger, so it is gone before the second message is
        // sent, which should open no dialog.
        ModalScript script;
        script.then(answerMessageBox(&shown));
        action("mnuMessagesItem(0)")->trigger();
        ASSERT_TRUE(script.finished());
    }
    EXPECT_TRUE(shown.text.startsWith("The message holds the character U+20AC"))
        << shown.text.toStdString();
    action("mnuMessagesItem(1)")->trigger();
    // This also proves that the refused message sent nothing: had its "x" gone out, it would be
    // the first byte to arrive here.
    EXPECT_EQ(peerReceives(*peer, 1), "n");
}

TEST_F(MessagesTest, AddSendLineAsMessageAsksANameAndKeepsItInTheFile) {
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    typeIntoSendLine("ping<CR>");
    ModalScript script;
    script.then([](QWidget *modal) {
        auto *dialog = qobject_cast<MessageDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // The dialog is given the line as typed, with <CR> still written out. It becomes a byte
        // only on sending.
        EXPECT_EQ(dialog->textBox->text(), "ping<CR>");
        typeInto(dialog->nameBox, QStringLiteral("Ping"));
        pressKey(dialog, Qt::Key_Return);
    });
    action("mnuMessagesAdd")->trigger();
    EXPECT_TRUE(script.finished());

    // The shortcut 1 was not asked for: the first message of an empty book gets it by itself.
    EXPECT_EQ(bookOnDisk().messages, (std::vector<SavedMessage>{{"Ping", "ping<CR>", 1}}));
    // The dialog had the keyboard, so the window must be active again before Ctrl+1 can reach it.
    ASSERT_TRUE(activateAndWait(window.get()));
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(peerReceives(*peer, 5), "ping\r");
}

TEST_F(MessagesTest, ManageMessagesReordersAndRemoves) {
    writeFile(MessagesStore::filePath(), R"({"messages": [
        {"name": "A", "text": "a", "shortcut": 1}, {"name": "B", "text": "b"},
        {"name": "C", "text": "c", "shortcut": 3}]})");
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    ModalScript script;
    script.then([](QWidget *modal) {
        auto *editor = modal->findChild<ListEditor *>();
        ASSERT_NE(editor, nullptr);
        // From A, B, C, moving row 2 up gives A, C, B; removing row 0 then leaves C, B. The list
        // shows a message's shortcut after a tab.
        editor->list()->setCurrentRow(2);
        modal->findChild<QPushButton *>("cmdMessagesUp")->click();
        editor->list()->setCurrentRow(0);
        modal->findChild<QPushButton *>("cmdMessagesRemove")->click();
        EXPECT_EQ(editor->list()->item(0)->text(), "C\tCtrl+3");
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    action("mnuMessagesManage")->trigger();
    EXPECT_TRUE(script.finished());
    // C keeps Ctrl+3 although it is now first: a shortcut belongs to its message, not to its
    // place. The menu is rebuilt to match, so item 0 now carries that key.
    EXPECT_EQ(bookOnDisk().messages,
              (std::vector<SavedMessage>{{"C", "c", 3}, {"B", "b", 0}}));
    EXPECT_EQ(action("mnuMessagesItem(0)")->shortcut(), QKeySequence("Ctrl+3"));
}

// Enter on an item opens it; closing the item's dialog leaves the list open, as it was.
TEST_F(MessagesTest, EnterOnAnItemOpensItAndItsCancelLeavesTheListOpen) {
    writeFile(MessagesStore::filePath(), R"({"messages": [{"name": "A", "text": "a"}]})");
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    bool listStayedOpen = false;
    bool itemOpened = false;
    ModalScript script;
    script.then([&](QWidget *modal) {
        auto *editor = modal->findChild<ListEditor *>();
        ASSERT_NE(editor, nullptr);
        editor->list()->setCurrentRow(0);
        // Return must not reach the dialog's default button, which would close the list. The next
        // step of the script answers the item's dialog that this key opens.
        QTest::keyClick(editor->list(), Qt::Key_Return);
        listStayedOpen = modal->isVisible();
        // Cancel is clicked only if the list is still there. If Return has closed it, the flag
        // stays false and the check at the end fails.
        if (listStayedOpen)
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    script.then([&](QWidget *modal) {
        itemOpened = qobject_cast<MessageDialog *>(modal) != nullptr;
        pressKey(modal, Qt::Key_Escape);
    });
    action("mnuMessagesManage")->trigger();
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(itemOpened);
    EXPECT_TRUE(listStayedOpen);
}

TEST_F(MessagesTest, ADamagedFileIsNamedKeptAsideAndNeverWrittenOver) {
    // Cut off in the middle of a string, as a write that broke off would leave it.
    const QByteArray damaged = R"({"messages": [{"name": "half)";
    writeFile(MessagesStore::filePath(), damaged);
    ShownMessage shown;
    ModalScript script;
    // Queued before the window starts, because starting is what reads the file and brings up the
    // warning.
    script.then(answerMessageBox(&shown));
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));

    const QDir folder = QFileInfo(MessagesStore::filePath()).dir();
    // The end of the name is left open and is taken from the folder. Exactly one such file may
    // exist.
    const QStringList aside = folder.entryList({QStringLiteral("messages.json.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(folder.filePath(aside[0])), damaged);
    EXPECT_TRUE(shown.text.contains(QDir::toNativeSeparators(MessagesStore::filePath())))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(aside[0])) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("not JSON")) << shown.text.toStdString();
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    // The damaged file was moved, not copied, so its old name is free for a new file.
    EXPECT_FALSE(QFileInfo::exists(MessagesStore::filePath()));

    // A change starts a new file; the damaged one stays aside as it was.
    action("mnuKeysLineEndingLf")->trigger();
    EXPECT_EQ(bookOnDisk().lineEnding, EnterLineEnding::Lf);
    EXPECT_EQ(fileBytes(folder.filePath(aside[0])), damaged);
}

TEST_F(MessagesTest, ExportWritesEverythingAndImportAddsAfterWhatIsThere) {
    writeFile(MessagesStore::filePath(), R"({"messages": [{"name": "A", "text": "a", "shortcut": 1}],
        "replies": [{"pattern": "x", "reply": "y"}]})");
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    const QString shared = QDir::current().filePath(QStringLiteral("shared.json"));
    {
        ModalScript script;
        script.then(chooseInFileDialog(shared));
        action("mnuFileExportMessages")->trigger();
        ASSERT_TRUE(script.finished());
    }
    const ReadMessages exported = readMessagesJson(fileBytes(shared));
    ASSERT_TRUE(exported.book) << exported.problem.toStdString();
    // The export holds the whole book, replies and settings included, and not the messages alone.
    EXPECT_EQ(*exported.book, bookOnDisk());

    const QString other = QDir::current().filePath(QStringLiteral("other.json"));
    // B asks for Ctrl+1, which A already has, and C for Ctrl+2, which is free. The line ending
    // None differs from the program's CrLf, so taking it over by mistake would show.
    writeFile(other, R"({"settings": {"lineEnding": "None"},
        "messages": [{"name": "B", "text": "b", "shortcut": 1}, {"name": "C", "text": "c", "shortcut": 2}],
        "replies": [{"pattern": "p", "reply": "q"}]})");
    {
        ModalScript script;
        script.then(chooseInFileDialog(other));
        action("mnuFileImportMessages")->trigger();
        ASSERT_TRUE(script.finished());
    }
    // Ctrl+1 stays A's; the settings stay this program's.
    const MessagesBook book = bookOnDisk();
    // B is still added, but with 0 for no shortcut, while C keeps its 2. Imported entries follow
    // the existing ones in their own order.
    EXPECT_EQ(book.messages,
              (std::vector<SavedMessage>{{"A", "a", 1}, {"B", "b", 0}, {"C", "c", 2}}));
    ASSERT_EQ(book.replies.size(), 2u);
    EXPECT_EQ(book.replies[1].pattern, "p");
    EXPECT_EQ(book.lineEnding, EnterLineEnding::CrLf);
    ASSERT_TRUE(activateAndWait(window.get()));
    // The imported shortcut works at once, without a new start.
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(peerReceives(*peer, 1), "c");

    // A file that cannot be read is named, and changes nothing.
    writeFile(other, "{ nothing");
    ShownMessage shown;
    {
        ModalScript script;
        // Two windows follow each other here: the file dialog, then the message about the file.
        script.then(chooseInFileDialog(other)).then(answerMessageBox(&shown));
        action("mnuFileImportMessages")->trigger();
        ASSERT_TRUE(script.finished());
    }
    EXPECT_TRUE(shown.text.contains(QDir::toNativeSeparators(other))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("not JSON")) << shown.text.toStdString();
    EXPECT_EQ(bookOnDisk(), book);
}

// One choice of the line ending submenu: its action's name, the value saved for it, the text the
// second send button then shows, and the bytes added. The bytes are a std::string so that they can
// be joined to the expected text, and are empty for None.
struct EndingCase {
    const char *item;
    EnterLineEnding ending;
    const char *caption;
    std::string bytes;
};

void PrintTo(const EndingCase &ending, std::ostream *out) { *out << ending.caption; }

// MessagesTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second testing::Test base.
class LineEndingTest : public MessagesTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(LineEndingTest, EnterAndTheSecondButtonAddIt) {
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    QAction *item = action(GetParam().item);
    EXPECT_TRUE(action("mnuKeysLineEndingCrLf")->isChecked()); // at start
    // Chosen as a user does: Alt+K, L for the submenu, then the item's place in it.
    ASSERT_TRUE(activateAndWait(window.get()));
    const auto items = window->findChild<QMenu *>("mnuKeysLineEnding")->actions();
    ASSERT_TRUE(pressKey(Qt::ALT | Qt::Key_K));
    ASSERT_TRUE(pressKey(Qt::Key_L));
    // The submenu opens with its first item selected, so an item at index 2 takes two presses of
    // Down.
    for (qsizetype i = 0; i < items.indexOf(item); ++i)
        ASSERT_TRUE(pressKey(Qt::Key_Down));
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return item->isChecked(); }));
    EXPECT_EQ(partsOf(*window).sendCrLfButton()->text(), GetParam().caption);
    // The choice is written to the file straight away, not when the window closes.
    EXPECT_EQ(bookOnDisk().lineEnding, GetParam().ending);

    typeIntoSendLine("ab");
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    typeIntoSendLine("c");
    ASSERT_TRUE(click(partsOf(*window).sendCrLfButton()));
    typeIntoSendLine("z");
    ASSERT_TRUE(click(partsOf(*window).sendButton()));
    // Enter and the second button add the ending, and the plain Send button does not. For CrLf
    // that gives "ab\r\nc\r\nz", 8 bytes, and for None just "abcz".
    const std::string expected = "ab" + GetParam().bytes + "c" + GetParam().bytes + "z";
    EXPECT_EQ(peerReceives(*peer, expected.size()), expected);
}

// The first 17 characters of an item's name are mnuKeysLineEnding. Cutting them off leaves CrLf,
// Lf, Cr or None as the test's name.
INSTANTIATE_TEST_SUITE_P(
    Endings, LineEndingTest,
    testing::Values(EndingCase{"mnuKeysLineEndingCrLf", EnterLineEnding::CrLf, "Send + CRLF", "\r\n"},
                    EndingCase{"mnuKeysLineEndingLf", EnterLineEnding::Lf, "Send + LF", "\n"},
                    EndingCase{"mnuKeysLineEndingCr", EnterLineEnding::Cr, "Send + CR", "\r"},
                    EndingCase{"mnuKeysLineEndingNone", EnterLineEnding::None, "Send + None", ""}),
    [](const auto &info) { return std::string(info.param.item).substr(17); });

// The file is written before the window starts, so the menu's check mark, the button's caption and
// the bytes sent by Enter must all come from the saved setting.
TEST_F(MessagesTest, TheLineEndingComesBackAtTheNextStart) {
    writeFile(MessagesStore::filePath(), R"({"settings": {"lineEnding": "LF"}})");
    startWithClient();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(action("mnuKeysLineEndingLf")->isChecked());
    EXPECT_EQ(partsOf(*window).sendCrLfButton()->text(), "Send + LF");
    typeIntoSendLine("x");
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_EQ(peerReceives(*peer, 2), "x\n");
}

} // namespace
