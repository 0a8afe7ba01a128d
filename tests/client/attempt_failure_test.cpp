// SPDX-License-Identifier: MIT
// Why a connection attempt failed, where the user finds it: a line in the header band that takes
// the focus, and the lamp's tool tip and description, until the next attempt; and the ways of
// writing a host that connect.
#include "client/client_fixture.h"
#include "client/slow_server.h"
#include "support/arrivals.h"
#include "support/modal_script.h"
#include "support/places.h"
#include "support/ports.h"
#include "support/window_parts.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QToolTip>

#include <functional>

using quay::ClientWindow;
using quay::SocketControl;
using namespace quay::test;

namespace {

// Drives the client window through failed and successful attempts against local servers, and
// follows the reason for a failure through the places that carry it: the window's own text, its
// signal and the lamp. Further tests double-click the two buttons that share one place, and send a
// character that the window refuses. Waits stand between a click and its outcome because
// connecting and closing go on after the click has returned.
bool noMessageBoxIsOpen() { return QApplication::activeModalWidget() == nullptr; }

TEST_F(ClientWindowTest, IPv6AddressConnectsWithOrWithoutBrackets) {
    keepNoEarlierConnections(); // each round starts afresh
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
        EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "over IPv6");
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
    keepNoEarlierConnections(); // each attempt empties the view: it shows that attempt alone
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
        EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "");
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
        // The view's line says it too, after the time.
        const std::string shown = partsOf(*window).trafficView()->text();
        EXPECT_TRUE(shown.starts_with("--- ") && shown.ends_with(" attempt failed: " + c.reason.toStdString() + " ---\r\n"))
            << shown;
        EXPECT_EQ(window->lastAttemptFailure(), c.reason);
        // On the screen, and where the focus is.
        QLabel *line = partsOf(*window).failureLine();
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->toolTip(), c.reason);
        EXPECT_EQ(line->accessibleName(), c.reason);
        EXPECT_TRUE(c.reason.startsWith(line->text().chopped(line->text().endsWith(QChar(0x2026)) ? 1 : 0)))
            << line->text().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), line);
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
    EXPECT_FALSE(partsOf(*window).failureLine()->isVisible());
    EXPECT_EQ(partsOf(*window).failureLine()->accessibleName(), "");
    EXPECT_EQ(lamp->toolTip(), "");
    EXPECT_EQ(window->lastAttemptFailure(), "");
    EXPECT_NE(lamp->accessibleDescription(), cases[std::size(cases) - 1].reason);
}

// However long the reason, the line keeps to the free stretch of the band between the port box
// and the socket picture, and the band's controls keep their places; what does not fit is cut
// short with an ellipsis, the whole reason in the tool tip. Enter on the line tries again.
TEST_F(ClientWindowTest, FailureLineKeepsToItsPlaceAndEnterThereTriesAgain) {
    const QRect room(360, 0, 100, 41);
    const struct {
        const char *kind;
        QString host, port, reason;
    } cases[] = {
        {"short", QStringLiteral("localhost"), QStringLiteral("abc"),
         QStringLiteral("The port \"abc\" is not a number.")},
        {"long", QStringLiteral("local\thost"), QStringLiteral("23"),
         QStringLiteral("The host name holds the character U+0009, which no host name can hold.")},
        {"a word longer than the line", QStringLiteral("nonexistent-%1.invalid").arg(QString(60, u'x')),
         QStringLiteral("23"),
         QStringLiteral("The host \"nonexistent-%1.invalid\" was not found.").arg(QString(60, u'x'))},
    };
    QLabel *line = partsOf(*window).failureLine();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        clickConnect(c.host, c.port);
        ASSERT_TRUE(waitUntil([&] { return isIdle(); }, 12000)); // a lookup ends at the next tick
        ASSERT_EQ(window->lastAttemptFailure(), c.reason);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->geometry(), room);
        // What shows is the reason or its beginning, and it fits the room.
        const QString shown = line->text();
        const bool cut = shown.endsWith(QChar(0x2026));
        EXPECT_TRUE(c.reason.startsWith(shown.chopped(cut ? 1 : 0))) << shown.toStdString();
        const QRect needed = line->fontMetrics().boundingRect(QRect(QPoint(), QSize(room.width(), 1000)),
                                                               Qt::TextWordWrap, shown);
        EXPECT_LE(needed.width(), room.width()) << shown.toStdString();
        EXPECT_LE(needed.height(), room.height()) << shown.toStdString();
        EXPECT_EQ(line->toolTip(), c.reason);
        expectPlaces(*window, {
            {"txtServer", {56, 8, 201, 21}, "", "Server hostname or IP address."},
            {"txtPort", {304, 8, 49, 21}, "", "The port number of the server."},
            {"cmdConnect", {488, 8, 73, 23}, "Connect", "Connect to server."},
        });
        for (QWidget *control : {static_cast<QWidget *>(partsOf(*window).portBox()),
                                 static_cast<QWidget *>(partsOf(*window).socketInformationPicture()),
                                 static_cast<QWidget *>(partsOf(*window).connectButton())})
            EXPECT_FALSE(line->geometry().intersects(control->geometry())) << control->objectName().toStdString();
    }

    // The focus is on the line; Enter there connects with what the boxes hold.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    partsOf(*window).hostBox()->setText(QStringLiteral("127.0.0.1"));
    partsOf(*window).portBox()->setText(QString::number(server.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return line->hasFocus(); }));
    EXPECT_EQ(window->defaultButton(), partsOf(*window).connectButton());
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([&] {
        return server.hasPendingConnections() && window->socket().state() == SocketControl::Connected;
    }));
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(window->lastAttemptFailure(), "");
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
