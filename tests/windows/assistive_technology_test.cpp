// SPDX-License-Identifier: MIT
// What a screen reader on the real accessibility bus hears of the connection and can do without
// a mouse: the status lamp's news, once per change whatever has the focus, and the socket
// picture's "press" action, found and pressed over the bus as a reader does.
#include "client/client_window.h"
#include "dialogs/socket_information_dialog.h"
#include "server/server_fixture.h"
#include "support/accessibility_bus.h"
#include "support/modal_script.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTcpServer>

using namespace quay::test;

namespace {

const QString kLampNews = QStringLiteral("name-changed status-bar ");

// What the reader heard the lamp say, in order: the names after each change.
QStringList lampNews(ScreenReader &reader) {
    QStringList said;
    for (const QString &line : reader.linesStartingWith(kLampNews))
        said << line.mid(kLampNews.size()).section(QLatin1Char(' '), 1);
    return said;
}

bool heard(ScreenReader &reader, const QString &news) {
    return waitUntil([&] { return lampNews(reader).contains(news); }, 10000);
}

// Events come in order but a little late: the lamp's first name, given when the window was
// made, must be in before what a test does is listened to.
void settle(ScreenReader &reader) {
    EXPECT_TRUE(heard(reader, QStringLiteral("Not connected")));
    reader.forgetLines();
}

class ServerWithReader : public ServerWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(reader.start(ScreenReader::Listening::TextAndNames)) << reader.error().toStdString();
        ServerWindowTest::SetUp();
    }
    void TearDown() override {
        EXPECT_TRUE(reader.running());
        EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
    }

    ScreenReader reader;
};

// The lamp cannot take the focus; its news comes while the send line has it.
TEST_F(ServerWithReader, AClientThatConnectsOrLeavesIsAnnouncedOnce) {
    partsOf(*window).sendLine()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return partsOf(*window).sendLine()->hasFocus(); }));
    settle(reader);

    auto peer = connectPeer();
    ASSERT_TRUE(heard(reader, QStringLiteral("Connected"))) << reader.lines().join(u'\n').toStdString();
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    ASSERT_TRUE(heard(reader, QStringLiteral("Not connected")));
    EXPECT_EQ(lampNews(reader).join(u','), QStringLiteral("Connected,Not connected"));
    EXPECT_TRUE(partsOf(*window).sendLine()->hasFocus());
}

TEST_F(ServerWithReader, SocketInformationOpensByThePicturesPressAction) {
    auto peer = connectPeer();
    QString state;
    ModalScript script;
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<quay::SocketInformationDialog *>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        state = dialog->socketStateValue->text();
        pressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(reader.ask(QStringLiteral("press Socket Information")), QStringLiteral("Press"));
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(state, QStringLiteral("Connected"));
}

// Quaydial: the attempt's end is the news, a failure as much as a connection.
TEST(ClientWithReader, AnAttemptIsAnnouncedAsConnectedOrFailed) {
    ScreenReader reader;
    ASSERT_TRUE(reader.start(ScreenReader::Listening::TextAndNames)) << reader.error().toStdString();
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    partsOf(window).hostBox()->setText(QStringLiteral("127.0.0.1"));
    settle(reader);

    const struct {
        const char *what;
        bool listening;
        QStringList news; // the lamp's names, in order
    } attempts[] = {
        {"server listening", true, {"Connecting", "Connected"}},
        {"nothing listening", false, {"Connecting", "Connection failed"}},
    };
    for (const auto &attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = attempt.listening ? server.serverPort() : closed.serverPort();
        closed.close();
        partsOf(window).portBox()->setText(QString::number(port));
        partsOf(window).connectButton()->click();
        QElapsedTimer sinceClick;
        sinceClick.start();
        ASSERT_TRUE(heard(reader, attempt.news.last())) << reader.lines().join(u'\n').toStdString();
        // Told last, and once: Qt 6.4 sends no name with the event, so the reader reads it back
        // and may read the end for "Connecting" too when the attempt ends at once. Two events
        // at most, then: "Connecting" and the end.
        const QStringList news = lampNews(reader);
        EXPECT_LE(news.size(), 2) << reader.lines().join(u'\n').toStdString();
        EXPECT_EQ(news.value(news.size() - 1), attempt.news.last());
        for (const QString &said : news)
            EXPECT_TRUE(attempt.news.contains(said)) << said.toStdString();
        if (partsOf(window).disconnectButton()->isVisible()) {
            // A second click within the double-click time would count as part of the first.
            waitUntil([&] { return sinceClick.elapsed() > QApplication::doubleClickInterval(); });
            partsOf(window).disconnectButton()->click();
            ASSERT_TRUE(heard(reader, QStringLiteral("Not connected")));
        }
        reader.forgetLines();
    }
    EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
}

} // namespace
