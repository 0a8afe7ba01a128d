// SPDX-License-Identifier: MIT
// Why a connection attempt failed, where the user finds it: the lamp's tool tip and description,
// until the next attempt; and the ways of writing a host that connect.
#include "client/client_fixture.h"
#include "client/slow_server.h"
#include "support/arrivals.h"
#include "support/modal_script.h"
#include "support/ports.h"
#include "support/window_parts.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QToolTip>

#include <functional>

using quay::ClientWindow;
using quay::SocketControl;
using namespace quay::test;

namespace {

bool noMessageBoxIsOpen() { return QApplication::activeModalWidget() == nullptr; }

TEST_F(ClientWindowTest, IPv6AddressConnectsWithOrWithoutBrackets) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "this machine has no IPv6 loopback: " << server.errorString().toStdString();
    for (const char *host : {"[::1]", "::1", "  [::1]  "}) {
        SCOPED_TRACE(host);
        clickConnect(QString::fromLatin1(host), QString::number(server.serverPort()));
        ASSERT_TRUE(waitUntil([&] {
            return server.hasPendingConnections()
                   && window->socket().state() == SocketControl::Connected;
        }));
        QTcpSocket *peer = server.nextPendingConnection();
        peerSends(*peer, "over IPv6");
        EXPECT_EQ(partsOf(*window).trafficView()->text(), "over IPv6");
        EXPECT_EQ(window->socket().remoteHostIP(), "::1");
        EXPECT_TRUE(window->lastAttemptFailure().isEmpty());
        partsOf(*window).disconnectButton()->click();
        ASSERT_TRUE(isIdle());
        delete peer;
    }
}

TEST(TimedOutAttemptReason, NamesTheTimeTheAttemptWasGiven) {
    const quay::AttemptTarget target{QStringLiteral("example.org"), QStringLiteral("23"), 23};
    EXPECT_EQ(quay::timedOutAttemptReason(target, std::chrono::milliseconds(ClientWindow::kConnectTimeoutMs)),
              "example.org did not answer on port 23 within 10 seconds.");
    EXPECT_EQ(quay::timedOutAttemptReason(target, std::chrono::milliseconds(300)),
              "example.org did not answer on port 23 within 0.3 seconds.");
}

TEST_F(ClientWindowTest, LampTellsWhyTheLastAttemptFailedUntilTheNextOne) {
    const ClosedPort nobodyListens;
    const QString closed = QString::number(nobodyListens.port());
    SlowServer neverAccepts;
    ASSERT_TRUE(neverAccepts.ready());
    // Each failure shows at the tick after it; the one that waits out its time is given little.
    window->setWatchdogInterval(kQuickTicks);
    constexpr std::chrono::milliseconds shortTimeout(300);

    const struct {
        const char *kind;
        QString host, port, reason;
        bool atOnce; // the connect call itself failed: logged, and no connected face
        int deadlineMs;
        std::chrono::milliseconds given{ClientWindow::kConnectTimeoutMs}; // the attempt's time
    } cases[] = {
        {"host not found", QStringLiteral("nonexistent.invalid"), closed,
         QStringLiteral("The host \"nonexistent.invalid\" was not found."), false, 12000},
        {"refused", QStringLiteral("127.0.0.1"), closed,
         QStringLiteral("127.0.0.1 refused the connection on port %1: nothing listens there.").arg(closed),
         false, 2000},
        {"timed out", QStringLiteral("127.0.0.1"), neverAccepts.port(),
         QStringLiteral("127.0.0.1 did not answer on port %1 within 0.3 seconds.").arg(neverAccepts.port()),
         false, static_cast<int>(shortTimeout.count()) + 3000, shortTimeout},
        {"port above the range", QStringLiteral("localhost"), QStringLiteral("65536"),
         QStringLiteral("Port 65536 is out of range; use 1 to 65535."), true, 0},
        {"port 0", QStringLiteral("localhost"), QStringLiteral("0"),
         QStringLiteral("Port 0 is out of range; use 1 to 65535."), true, 0},
        {"port not a number", QStringLiteral("localhost"), QStringLiteral("abc"),
         QStringLiteral("The port \"abc\" is not a number."), true, 0},
        {"port only a point", QStringLiteral("localhost"), QStringLiteral("."),
         QStringLiteral("The port \".\" is not a number."), true, 0},
        {"a tab in the host name", QStringLiteral("local\thost"), closed,
         QStringLiteral("The host name holds the character U+0009, which no host name can hold."),
         true, 0},
        {"an ideographic space in the host name", QStringLiteral("local\u3000host"), closed,
         QStringLiteral("The host name holds the character U+3000, which no host name can hold."),
         true, 0},
        {"half of a UTF-16 pair in the host name", QStringLiteral("local") + QChar(0xD83D) + u' ', closed,
         QStringLiteral("The host name holds the character U+D83D, which no host name can hold."),
         true, 0},
    };
    int logLines = 0;
    auto *lamp = partsOf(*window).statusLamp();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        QSignalSpy failed(window.get(), &ClientWindow::attemptFailed);
        arrive(window->conversation(), "old");
        partsOf(*window).trafficView()->setText("old");
        window->setConnectTimeout(c.given);
        clickConnect(c.host, c.port);
        // The view is cleared at Connect, whatever follows.
        EXPECT_EQ(partsOf(*window).trafficView()->text(), "");
        if (c.atOnce) {
            EXPECT_TRUE(isIdle());
            ++logLines;
        } else {
            EXPECT_TRUE(showsAttemptFace());
            EXPECT_EQ(lamp->toolTip(), "")
                << "the previous reason no longer stands";
            ASSERT_TRUE(waitUntil([&] { return isIdle(); }, c.deadlineMs));
        }
        EXPECT_EQ(lamp->toolTip(), c.reason);
        EXPECT_EQ(lamp->accessibleDescription(), c.reason);
        EXPECT_EQ(window->lastAttemptFailure(), c.reason);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.front().front().toString(), c.reason);
        EXPECT_TRUE(noMessageBoxIsOpen());
        // A server that refuses or cannot be reached is no failure of the program: no log line.
        EXPECT_EQ(errorLogLineCount(), logLines);
    }

    // The next attempt takes the reason away.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ASSERT_NE(connectTo(server), nullptr);
    EXPECT_EQ(lamp->toolTip(), "");
    EXPECT_EQ(window->lastAttemptFailure(), "");
    EXPECT_NE(lamp->accessibleDescription(), cases[std::size(cases) - 1].reason);
}

TEST_F(ClientWindowTest, ReasonShowsWhenThePointerRestsOnTheLamp) {
    const ClosedPort nobodyListens;
    clickConnect(QStringLiteral("127.0.0.1"), QString::number(nobodyListens.port()));
    ASSERT_TRUE(waitUntil([&] { return isIdle(); }, 2000));
    quay::StatusLamp *lamp = partsOf(*window).statusLamp();
    ASSERT_TRUE(movePointer(lamp, lamp->rect().center()));
    EXPECT_TRUE(waitUntil([&] {
        return QToolTip::isVisible() && QToolTip::text() == window->lastAttemptFailure();
    })) << QToolTip::text().toStdString();
}

// The double-click's second click lands where the first one's button was, on the button that has
// taken its place.
TEST_F(ClientWindowTest, SecondClickOfADoubleClickDoesNotUndoTheFirst) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    partsOf(*window).hostBox()->setText(QStringLiteral("127.0.0.1"));
    partsOf(*window).portBox()->setText(QString::number(server.serverPort()));

    // Double-click on Connect: it connects, and stays connected.
    ASSERT_TRUE(doubleClick(partsOf(*window).connectButton()));
    EXPECT_TRUE(showsAttemptFace());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *peer = server.nextPendingConnection();
    ASSERT_TRUE(waitUntil([&] { return window->socket().state() == SocketControl::Connected; }));
    EXPECT_TRUE(showsConnectedFace());

    // Once the double-click time has passed, a click on Disconnect counts.
    QElapsedTimer sinceDoubleClick;
    sinceDoubleClick.start();
    waitUntil([&] { return sinceDoubleClick.elapsed() > QApplication::doubleClickInterval(); });

    // Double-click on Disconnect: it disconnects, and no new attempt starts.
    ASSERT_TRUE(doubleClick(partsOf(*window).disconnectButton()));
    EXPECT_TRUE(isIdle());
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(server.hasPendingConnections());

    // A single click after the double-click time connects again.
    sinceDoubleClick.start();
    waitUntil([&] { return sinceDoubleClick.elapsed() > QApplication::doubleClickInterval(); });
    ASSERT_TRUE(click(partsOf(*window).connectButton()));
    EXPECT_TRUE(showsAttemptFace());
    EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
}

TEST_F(ClientWindowTest, RefusedCharacterIsNamedWholeBeyondUFFFF) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectTo(server);
    ASSERT_NE(peer, nullptr);
    partsOf(*window).sendLine()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return partsOf(*window).sendLine()->lineEdit()->hasFocus(); }));
    ASSERT_TRUE(pasteText(QStringLiteral("x\U0001F600y")));
    ASSERT_EQ(partsOf(*window).sendLine()->currentText(), QStringLiteral("x\U0001F600y"));

    ShownMessage shown;
    ModalScript script;
    script.then(answerMessageBox(&shown));
    partsOf(*window).sendButton()->click();
    EXPECT_TRUE(shown.text.contains("the character U+1F600,")) << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains("U+D83D"));
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), QStringLiteral("x\U0001F600y"));

    // Nothing went out: the next line is the first thing the peer sees.
    partsOf(*window).sendLine()->setEditText(QStringLiteral("next"));
    partsOf(*window).sendButton()->click();
    EXPECT_EQ(peerReceives(*peer, 4), "next");
}

} // namespace
