// SPDX-License-Identifier: MIT
// Automatic replies at a real window, answering a client that runs on a thread of its own and
// times the answers itself.
#include "dialogs/list_editor.h"
#include "mainwindow/automatic_replies_dialog.h"
#include "mainwindow/messages_file.h"
#include "mainwindow/messages_store.h"
#include "mainwindow/reply_rule_dialog.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "windows/messages_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using namespace quay;
using namespace quay::test;
using Direction = SessionRecord::Direction;

namespace {

ReplyRuleText rule(ReplyRuleText::Match match, std::string pattern, std::string reply,
                   ReplyRuleText::Repeat repeat = ReplyRuleText::Repeat::OncePerConnection) {
    ReplyRuleText text;
    text.match = match;
    text.pattern = std::move(pattern);
    text.reply = std::move(reply);
    text.repeat = repeat;
    return text;
}

// One step of the client: what it sends (in pieces, each sent once the window has taken the one
// before), and the answer it then waits for ("" for none).
struct Step {
    std::vector<std::string> pieces;
    std::string answer;
};

// A telnet client that must be answered before it goes on, on a thread of its own with blocking
// calls, so that its clock and its reads do not wait for the window's event loop. windowHas is
// the count of bytes the window has received, kept up by the test's thread.
class AnsweredClient {
public:
    AnsweredClient(quint16 port, std::vector<Step> steps, const std::atomic<std::size_t> &windowHas)
        : thread_([this, port, steps = std::move(steps), &windowHas] { run(port, steps, windowHas); }) {}
    ~AnsweredClient() { thread_.join(); }

    std::atomic<bool> done{false};
    // Written by the client's thread until done.
    std::string failure;
    std::vector<double> answerMs; // from the step's last piece written to its whole answer read

private:
    void run(quint16 port, const std::vector<Step> &steps, const std::atomic<std::size_t> &windowHas) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000))
            failure = "no connection";
        std::size_t sent = 0;
        for (std::size_t i = 0; i < steps.size() && failure.empty(); ++i) {
            std::chrono::steady_clock::time_point start;
            for (const std::string &piece : steps[i].pieces) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (windowHas.load() < sent && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                socket.write(piece.data(), static_cast<qint64>(piece.size()));
                socket.waitForBytesWritten(5000);
                start = std::chrono::steady_clock::now();
                sent += piece.size();
            }
            std::string got;
            while (got.size() < steps[i].answer.size() && socket.waitForReadyRead(5000))
                got += socket.readAll().toStdString();
            const auto end = std::chrono::steady_clock::now();
            if (got != steps[i].answer)
                failure = "step " + std::to_string(i + 1) + " got \"" + got + "\"";
            if (!steps[i].answer.empty())
                answerMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        socket.disconnectFromHost();
        done = true;
    }

    std::thread thread_;
};

// The record as the dialogue it was: runs of arrivals and of sends, each run joined; the
// connection's events left out.
std::vector<std::pair<Direction, std::string>> dialogue(const MainWindow &window) {
    std::vector<std::pair<Direction, std::string>> said;
    window.conversation().record().visit(
        window.conversation().receivedBytes(), [&](const auto &entry, std::string_view bytes) {
            if (entry.direction() == Direction::Event)
                return true;
            if (said.empty() || said.back().first != entry.direction())
                said.emplace_back(entry.direction(), std::string());
            said.back().second += bytes;
            return true;
        });
    return said;
}

using Match = ReplyRuleText::Match;

class AutomaticRepliesTest : public ServerWindowTest {
protected:
    // The window starts later, once the test has written its file.
    void SetUp() override { useConfigurationFolderOfThisTest(); }
};

TEST_F(AutomaticRepliesTest, AClientNeedingTelnetAnswersAndALoginIsAnsweredInOrder) {
    MessagesBook book;
    book.replies = {
        rule(Match::Contains, "<IAC><DO><CHR(1)>", "<IAC><WILL><CHR(1)>"),
        rule(Match::Contains, "<IAC><DO><CHR(3)>", "<IAC><WILL><CHR(3)>"),
        rule(Match::Contains, "<IAC><WILL><CHR(24)>", "<IAC><DONT><CHR(24)>"),
        rule(Match::StartsLine, "login: ", "guest<CRLF>"),
        rule(Match::Contains, "Password: ", "secret<CRLF>"),
        rule(Match::Expression, "Welcome (\\w+)<CR>", "hello \\1<CRLF>", ReplyRuleText::Repeat::EveryTime),
    };
    writeFile(MessagesStore::filePath(), messagesJson(book));
    ServerWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());

    std::atomic<std::size_t> windowHas{0};
    AnsweredClient client(port,
                          {{{"\xff\xfd\x01"}, "\xff\xfb\x01"},
                           {{"\xff\xfd\x03"}, "\xff\xfb\x03"},
                           {{"\xff\xfb\x18"}, "\xff\xfe\x18"},
                           {{"\r\nlogin: "}, "guest\r\n"},
                           {{"Pass", "word: "}, "secret\r\n"}, // a match spanning two arrivals
                           {{"Welcome alice\r\n"}, "hello alice\r\n"},
                           // Once per connection: no second answer to this, only to the next.
                           {{"\xff\xfd\x01", "Welcome bob\r\n"}, "hello bob\r\n"}},
                          windowHas);
    ASSERT_TRUE(waitUntil(
        [&] {
            windowHas = window->conversation().receivedBytes().size();
            return client.done.load();
        },
        30000));
    ASSERT_EQ(client.failure, "");

    const std::vector<std::pair<Direction, std::string>> expected = {
        {Direction::Received, "\xff\xfd\x01"}, {Direction::Sent, "\xff\xfb\x01"},
        {Direction::Received, "\xff\xfd\x03"}, {Direction::Sent, "\xff\xfb\x03"},
        {Direction::Received, "\xff\xfb\x18"}, {Direction::Sent, "\xff\xfe\x18"},
        {Direction::Received, "\r\nlogin: "},  {Direction::Sent, "guest\r\n"},
        {Direction::Received, "Password: "},   {Direction::Sent, "secret\r\n"},
        {Direction::Received, "Welcome alice\r\n"}, {Direction::Sent, "hello alice\r\n"},
        {Direction::Received, "\xff\xfd\x01Welcome bob\r\n"}, {Direction::Sent, "hello bob\r\n"},
    };
    EXPECT_TRUE(waitUntil([&] { return dialogue(*window) == expected; }));

    // Each answer reached the client soon after the bytes that called for it: the bound is
    // generous, for loaded and sanitized builds; bench/reply_bench.cpp measures the figure.
    ASSERT_EQ(client.answerMs.size(), 7u);
    for (const double ms : client.answerMs)
        EXPECT_LT(ms, 250.0);

    // Show Sent Data shows the replies among the arrivals.
    partsOf(*window).showSentDataAction()->trigger();
    EXPECT_TRUE(waitUntil([&] {
        return partsOf(*window).trafficView()->text().find("secret") != std::string::npos;
    }));
}

TEST_F(AutomaticRepliesTest, ADelayedReplyWaitsItsTimeAndDiesWithItsConnection) {
    MessagesBook book;
    book.replies = {rule(Match::Contains, "late", "L"), rule(Match::Contains, "next", "N")};
    book.replies[0].delayMs = 300;
    book.replies[1].delayMs = 600;
    writeFile(MessagesStore::filePath(), messagesJson(book));
    ServerWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());

    auto peer = connectPeer();
    QElapsedTimer waited;
    waited.start();
    peerSends(*peer, "late");
    EXPECT_EQ(peerReceives(*peer, 1), "L");
    EXPECT_GE(waited.elapsed(), 300);

    // Due 300 ms after an arrival on a connection that ends at once: it goes to no one. The next
    // client's first bytes are its own reply, due later than that one.
    peerSends(*peer, "late");
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    auto next = connectPeer();
    peerSends(*next, "next");
    EXPECT_EQ(peerReceives(*next, 1), "N");
}

TEST_F(AutomaticRepliesTest, TheSwitchTurnsEveryRuleOffAndARuleIsMadeInTheDialog) {
    ServerWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    auto peer = connectPeer();

    // A rule made as a user makes it: Add..., the fields, OK; then OK.
    {
        ModalScript script;
        script
            .then([](QWidget *modal) {
                // Returns once the rule's dialog, the next step's, has closed.
                modal->findChild<QPushButton *>("cmdRulesAdd")->click();
                modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            })
            .then([](QWidget *modal) {
                auto *dialog = qobject_cast<ReplyRuleDialog *>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->matchBox->setCurrentIndex(2);
                typeInto(dialog->patternBox, QStringLiteral("AT\\+(\\w+)<CR>"));
                typeInto(dialog->replyBox, QStringLiteral("+\\1: OK<CR>"));
                dialog->repeatBox->setCurrentIndex(1);
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
        window->findChild<QAction *>("mnuMessagesAutomaticReplies")->trigger();
        ASSERT_TRUE(script.finished());
        ASSERT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(' ').toStdString();
    }

    peerSends(*peer, "AT+CSQ\r");
    EXPECT_EQ(peerReceives(*peer, 9), "+CSQ: OK\r");

    // The rule's own check box in the list turns it off, and back on.
    for (const bool on : {false, true}) {
        ModalScript script;
        script.then([on](QWidget *modal) {
            auto *dialog = qobject_cast<AutomaticRepliesDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->editor()->list()->item(0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        window->findChild<QAction *>("mnuMessagesAutomaticReplies")->trigger();
        ASSERT_TRUE(script.finished());
        EXPECT_EQ(bookOnDisk().replies.at(0).enabled, on);
    }

    // Off by the one switch: the rule is kept, and does not reply.
    ModalScript off;
    off.then([](QWidget *modal) {
        modal->findChild<QCheckBox *>("chkRepliesOn")->click();
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    window->findChild<QAction *>("mnuMessagesAutomaticReplies")->trigger();
    ASSERT_TRUE(off.finished());
    peerSends(*peer, "AT+CSQ\r");
    // The next thing the peer gets is a typed line, not a reply.
    partsOf(*window).sendLine()->setEditText(QStringLiteral("typed"));
    partsOf(*window).sendButton()->click();
    EXPECT_EQ(peerReceives(*peer, 5), "typed");

    const MessagesBook book = bookOnDisk();
    EXPECT_FALSE(book.repliesOn);
    ASSERT_EQ(book.replies.size(), 1u);
    EXPECT_EQ(book.replies[0].pattern, "AT\\+(\\w+)<CR>");
}

} // namespace
