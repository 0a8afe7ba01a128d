// SPDX-License-Identifier: MIT
#include "client/client_fixture.h"
#include "client/slow_server.h"
#include "support/arrivals.h"
#include "support/places.h"
#include "support/ports.h"

#include "core/app_version.h"
#include "support/window_parts.h"

#include "build_settings.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

using quay::ClientWindow;
using quay::MainWindow;
using quay::SocketControl;
using namespace quay::test;

namespace {

// Drives a shown client window through its own boxes, buttons and menu, and checks what a user
// would then see, with servers on the loopback address at the far end. The fixture makes a fresh
// window for every test, so no connection, history or setting carries over from one to the next. A
// click on Connect only starts an attempt; its outcome arrives through the event loop, so the
// tests wait with waitUntil before they look at the socket, the lamp and buttons, or the bytes the
// peer got. What the view shows is compared after withoutEventLines where a connection or a
// failure may have written a line of its own.
bool noMessageBoxIsOpen() { return QApplication::activeModalWidget() == nullptr; }

// Connect and Disconnect share one rectangle. That works because the idle face shows only the
// first and the attempt's and connected faces only the second.
TEST_F(ClientWindowTest, HeaderBandControlsSitInTheirPlaces) {
    expectPlaces(*window, {
        {"txtServer", {56, 8, 201, 21}, "", "Server hostname or IP address."},
        {"txtPort", {304, 8, 49, 21}, "", "The port number of the server."},
        {"cmdConnect", {488, 8, 73, 23}, "Connect", "Connect to server."},
        {"cmdDisconnect", {488, 8, 73, 23}, "Disconnect", ""},
    });
    // Labels are sized to their text; only their places are fixed.
    for (const QLabel *label : {partsOf(*window).hostLabel(), partsOf(*window).portLabel()})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(partsOf(*window).hostLabel()->pos(), QPoint(8, 11));
    EXPECT_EQ(partsOf(*window).hostLabel()->text(), "Server:");
    EXPECT_EQ(partsOf(*window).portLabel()->pos(), QPoint(272, 11));
    EXPECT_EQ(partsOf(*window).portLabel()->text(), "Port:");

    EXPECT_EQ(window->windowTitle(), "Quaydial");
    EXPECT_EQ(window->socket().objectName(), "sckConnect");
    EXPECT_EQ(partsOf(*window).frame()->objectName(), "fraData");
    EXPECT_EQ(partsOf(*window).viewMenu()->objectName(), "View");
    // The next line follows this pointer, so a missing action has to end the test here.
    ASSERT_NE(partsOf(*window).aboutAction(), nullptr);
    EXPECT_EQ(partsOf(*window).aboutAction()->text(), "&About");
}

TEST_F(ClientWindowTest, StartsIdleWithLocalhostSelected) {
    EXPECT_EQ(partsOf(*window).hostBox()->text(), "localhost");
    EXPECT_EQ(partsOf(*window).portBox()->text(), "23");
    EXPECT_TRUE(isIdle());
    EXPECT_FALSE(partsOf(*window).hideAnsiAction()->isChecked());
    EXPECT_FALSE(partsOf(*window).hideCharCodesAction()->isChecked());
    EXPECT_FALSE(window->isLoading());
    EXPECT_EQ(quay::appVersion, quay::settings::kVersionText);
    // The watchdog already runs while the window is idle; it is not started by the first Connect.
    EXPECT_TRUE(partsOf(*window).watchdogTimer()->isActive());

    // The whole host name is selected from position 0, so the first key typed replaces it.
    EXPECT_EQ(partsOf(*window).hostBox()->selectedText(), "localhost");
    EXPECT_EQ(partsOf(*window).hostBox()->selectionStart(), 0);
}

TEST_F(ClientWindowTest, TabVisitsTheVisibleEnabledControlsInOrder) {
    const auto parts = partsOf(*window);
    QWidget *sendLine = parts.sendLine();
    // The walk counts its starting point: six entries are five stops and the return to the host
    // box, which shows that the order is a closed ring. The send line is a stop even while nothing
    // can be sent.
    EXPECT_EQ(tabWalk(parts.hostBox(), 6),
              QList<QWidget *>({parts.hostBox(), parts.portBox(), parts.connectButton(),
                                parts.trafficView(), sendLine, parts.hostBox()}));

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    connectTo(server);
    // Once connected, Disconnect takes Connect's stop and the two send buttons, now enabled, add
    // theirs: seven stops and the return make eight.
    EXPECT_EQ(tabWalk(parts.hostBox(), 8),
              QList<QWidget *>({parts.hostBox(), parts.portBox(), parts.disconnectButton(),
                                parts.trafficView(), sendLine, parts.sendButton(), parts.sendCrLfButton(),
                                parts.hostBox()}));
}

TEST_F(ClientWindowTest, ExchangesExactBytesBothWays) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectTo(server);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(showsConnectedFace());
    // Connecting moves the focus to the send line and makes Send + CRLF the default button. The
    // Enter pressed further down depends on both.
    EXPECT_EQ(QApplication::focusWidget(), partsOf(*window).sendLine());
    EXPECT_EQ(window->defaultButton(), partsOf(*window).sendCrLfButton());

    // The length is given because the last byte is zero: built from the literal alone, the string
    // would end before it and hold five bytes.
    peerSends(*peer, std::string("Hi\r\n\xff\x00", 6));
    // The view writes CR, LF, 255 and 0 as codes and starts a new line after the CR LF pair, while
    // the record on the next line keeps the six bytes as they came.
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "HiCHR(13)CHR(10)\r\nCHR(255)CHR(0)");
    EXPECT_EQ(window->conversation().receivedBytes(), std::string("Hi\r\n\xff\x00", 6));

    // Enter in the send line presses Send + CRLF.
    QTest::keyClicks(partsOf(*window).sendLine(), "ok<IAC><DO><CHR(1)>");
    QTest::keyClick(partsOf(*window).sendLine(), Qt::Key_Return);
    // The codes go out as single bytes: 2 for "ok", 3 for 255, 253 and 1, and 2 for the CR LF that
    // this button adds, 7 in all.
    EXPECT_EQ(peerReceives(*peer, 7), "ok\xff\xfd\x01\r\n");

    partsOf(*window).sendLine()->setEditText("<ESC>[A");
    partsOf(*window).sendButton()->click();
    // Send adds no line end: ESC, "[" and "A" are all that goes out.
    EXPECT_EQ(peerReceives(*peer, 3), "\x1b[A");
    // Both lines sent, by either button, have joined the history.
    EXPECT_EQ(partsOf(*window).sendLine()->count(), 2);
    EXPECT_EQ(errorLogLineCount(), 0);
}

TEST_F(ClientWindowTest, RefusedPortReturnsToIdleAtTheNextTickSilently) {
    const ClosedPort nobodyListens;
    clickConnect(QStringLiteral("127.0.0.1"), QString::number(nobodyListens.port()));
    // The attempt's face shows at once, while the attempt is still being made.
    EXPECT_TRUE(showsAttemptFace());
    // Nothing but a watchdog tick is awaited here. The window keeps its usual interval of a
    // second, so two seconds leave room for one.
    EXPECT_TRUE(waitUntil([&] { return isIdle(); }, 2000));
    EXPECT_TRUE(noMessageBoxIsOpen());
    EXPECT_EQ(errorLogLineCount(), 0);
    // The failed attempt is a line of its own, and nothing else is shown.
    const std::string shown = partsOf(*window).trafficView()->text();
    EXPECT_EQ(withoutEventLines(shown), "");
    EXPECT_NE(shown.find(" attempt failed: 127.0.0.1 refused the connection on port "), std::string::npos) << shown;
}

// An empty box stops Connect before it clears anything, so the view, the record and the history
// all survive. A host of spaces only is not empty in this sense: it gets as far as clearing and
// then fails with a log line, as a later test shows.
TEST_F(ClientWindowTest, EmptyHostOrPortBoxDoesNothing) {
    const std::pair<const char *, const char *> boxes[] = {{"", "23"}, {"localhost", ""}};
    arrive(window->conversation(), "kept");
    for (const auto &[host, port] : boxes) {
        SCOPED_TRACE(std::string("host '") + host + "', port '" + port + "'");
        partsOf(*window).trafficView()->setText("kept");
        partsOf(*window).sendLine()->addItem(QStringLiteral("sent before"));
        // Taken anew in each round, as the line above has just added an entry.
        const int history = partsOf(*window).sendLine()->count();
        clickConnect(QString::fromLatin1(host), QString::fromLatin1(port));
        EXPECT_TRUE(isIdle());
        EXPECT_EQ(partsOf(*window).trafficView()->text(), "kept");
        EXPECT_EQ(window->conversation().receivedBytes(), "kept");
        EXPECT_EQ(partsOf(*window).sendLine()->count(), history);
    }
    EXPECT_EQ(errorLogLineCount(), 0);
}

TEST_F(ClientWindowTest, DisconnectReturnsToIdleAndTheNextConnectEmptiesEverything) {
    // Without this the earlier traffic could stay in the window, and the checks for emptiness at
    // the end would not hold.
    keepNoEarlierConnections();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectTo(server);
    ASSERT_NE(peer, nullptr);
    peerSends(*peer, "traffic");
    partsOf(*window).sendLine()->setEditText("line");
    partsOf(*window).sendButton()->click();

    partsOf(*window).disconnectButton()->click();
    // No wait is needed: the click itself brings the window back to idle. The peer learns of it
    // only through the event loop, hence the wait for its state below.
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(QApplication::focusWidget(), partsOf(*window).hostBox());
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    // The view and the history stay until the next Connect.
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "traffic");
    EXPECT_EQ(partsOf(*window).sendLine()->count(), 1);

    // Text typed but not sent is cleared by the next Connect too, along with the history.
    partsOf(*window).sendLine()->setEditText("typed");
    // Not connectTo, which triggers Clear Window afterwards: the view would then be empty whether
    // or not Connect had emptied it.
    connectKeepingEvents(server);
    // The new connection's event line is all there is.
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "");
    EXPECT_EQ(window->conversation().receivedBytes(), "");
    EXPECT_EQ(partsOf(*window).sendLine()->count(), 0);
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "");
}

TEST_F(ClientWindowTest, ServerClosingReturnsToIdleWithTheTrafficStillShown) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectTo(server);
    ASSERT_NE(peer, nullptr);
    peerSends(*peer, "bye\r\n");
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isIdle(); }));
    EXPECT_EQ(QApplication::focusWidget(), partsOf(*window).hostBox());
    // With the focus in the host box and Connect the default again, Enter is enough to reconnect.
    EXPECT_EQ(window->defaultButton(), partsOf(*window).connectButton());
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "byeCHR(13)CHR(10)\r\n");
    EXPECT_EQ(errorLogLineCount(), 0);
}

TEST_F(ClientWindowTest, WatchdogEndsAConnectionThatLeftConnectedWithoutACloseEvent) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    connectTo(server);
    // Closes the socket behind the window's back, not through Disconnect. The window still shows
    // its connected face right afterwards, and only a later tick finds the socket closed and puts
    // the window back to idle.
    window->socket().close();
    EXPECT_TRUE(showsConnectedFace());
    EXPECT_TRUE(waitUntil([&] { return isIdle(); }, 2000));
}

TEST_F(ClientWindowTest, ClosingTheWindowClosesTheConnection) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectTo(server);
    ASSERT_NE(peer, nullptr);
    partsOf(*window).exitAction()->trigger();
    // Closing hides the window but does not destroy it, since the fixture owns it; that is why its
    // socket can still be asked for its state.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->socket().state(), SocketControl::Closed);
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

// Nothing can be sent before the connection exists: Send and Send + CRLF wait for it, and a line
// typed meanwhile stays, to go out once connected.
TEST_F(ClientWindowTest, SendButtonsWaitForTheConnection) {
    // Holds the attempt in the Connecting state until startAccepting, which gives time to try the
    // send controls before there is a connection.
    SlowServer slow;
    ASSERT_TRUE(slow.ready());
    const ClientWindowParts parts = partsOf(*window);
    clickConnect(QStringLiteral("127.0.0.1"), slow.port());
    ASSERT_EQ(window->socket().state(), SocketControl::Connecting);
    EXPECT_TRUE(showsAttemptFace());
    EXPECT_FALSE(parts.sendButton()->isEnabled());
    EXPECT_FALSE(parts.sendCrLfButton()->isEnabled());

    // Typed and entered, then clicked, as a user does: nothing happens, the attempt goes on.
    ASSERT_TRUE(waitUntil([&] { return parts.sendLine()->lineEdit()->hasFocus(); }));
    ASSERT_TRUE(typeText(QStringLiteral("hello")));
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    ASSERT_TRUE(click(parts.sendButton()));
    ASSERT_TRUE(click(parts.sendCrLfButton()));
    EXPECT_EQ(window->socket().state(), SocketControl::Connecting);
    EXPECT_TRUE(showsAttemptFace());
    EXPECT_EQ(parts.sendLine()->currentText(), "hello");
    EXPECT_EQ(parts.sendLine()->count(), 0) << "nothing was sent";

    slow.startAccepting();
    ASSERT_TRUE(waitUntil([&] { return showsConnectedFace(); },
                          static_cast<int>(ClientWindow::kConnectTimeoutMs)));
    // The window's local port picks out its own connection among those the server has accepted.
    QTcpSocket *peer = slow.acceptedFrom(window->socket().localPort());
    ASSERT_NE(peer, nullptr);
    // The Enter that follows must reach the send line, so the focus is put there and waited for.
    // The line still holds "hello", which goes out as 5 bytes and a CR LF.
    parts.sendLine()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return parts.sendLine()->lineEdit()->hasFocus(); }));
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_EQ(peerReceives(*peer, 7), "hello\r\n");
    EXPECT_EQ(errorLogLineCount(), 0);
}

TEST_F(ClientWindowTest, SlowAcceptingServerIsReachedAfterSeveralTicks) {
    SlowServer slow;
    ASSERT_TRUE(slow.ready());
    window->setWatchdogInterval(kQuickTicks);
    QSignalSpy ticks(partsOf(*window).watchdogTimer(), &QTimer::timeout);
    clickConnect(QStringLiteral("127.0.0.1"), slow.port());

    // Two watchdog ticks pass while the attempt is still under way, and leave it alone.
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 2 || !showsAttemptFace(); }));
    ASSERT_TRUE(showsAttemptFace());
    ASSERT_EQ(window->socket().state(), SocketControl::Connecting);

    slow.startAccepting();
    ASSERT_TRUE(waitUntil([&] { return window->socket().state() == SocketControl::Connected; },
                          static_cast<int>(ClientWindow::kConnectTimeoutMs)));
    EXPECT_TRUE(showsConnectedFace());
    QTcpSocket *peer = slow.acceptedFrom(window->socket().localPort());
    ASSERT_NE(peer, nullptr);
    // This peer did not come from connectTo, so the view was never cleared and still has the
    // connection's event line; withoutEventLines takes it out.
    peerSends(*peer, "late");
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "late");
}

TEST_F(ClientWindowTest, AttemptStillUnderWayIsAbandonedAfterTheConnectTimeout) {
    SlowServer neverAccepts;
    ASSERT_TRUE(neverAccepts.ready());
    // A short time for the attempt, and many ticks within it that leave the attempt alone.
    constexpr std::chrono::milliseconds timeout(500);
    window->setConnectTimeout(timeout);
    window->setWatchdogInterval(kQuickTicks);
    QElapsedTimer clock;
    // Started before the click, so the measured time includes the whole attempt. Started after it,
    // the clock could read less than 500 ms for an attempt that had its full time.
    clock.start();
    clickConnect(QStringLiteral("127.0.0.1"), neverAccepts.port());
    // The limit is 3500 ms: the attempt's 500 and 3000 to spare for a slow machine. The check
    // below guards the other side, that the attempt was not dropped early.
    ASSERT_TRUE(waitUntil([&] { return !showsAttemptFace(); },
                          static_cast<int>(timeout.count()) + 3000));
    EXPECT_GE(clock.elapsed(), timeout.count());
    EXPECT_TRUE(isIdle());
    EXPECT_TRUE(noMessageBoxIsOpen());
    EXPECT_EQ(errorLogLineCount(), 0);
}

// A server on an even port, so that halves can be seen rounding to it from either side. The
// system hands out odd ports when asked for any, so an even one is reserved and listened on.
struct EvenPortServer {
    // Both members exist before this body runs, so the port is already reserved. Whether listening
    // worked is not checked here; the test has to ask the server.
    EvenPortServer() { server.listen(QHostAddress::LocalHost, reserved.port()); }
    // Declared before the server, so it is made first and destroyed last: the reservation outlives
    // the listening socket.
    ReservedEvenPort reserved;
    QTcpServer server;
};

TEST_F(ClientWindowTest, PortIsTheLeadingNumberRoundedHalfToEven) {
    EvenPortServer even;
    ASSERT_TRUE(even.server.isListening());
    const int port = even.server.serverPort();
    // With port 40000 the texts are "40000abc", "40000.5" and "39999.5", and all three must reach
    // 40000. Rounding halves up would turn the second into 40001, and cutting off the fraction
    // would turn the third into 39999.
    const QString texts[] = {QStringLiteral("%1abc").arg(port), QStringLiteral("%1.5").arg(port),
                             QStringLiteral("%1.5").arg(port - 1)};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        clickConnect(QStringLiteral("127.0.0.1"), text);
        EXPECT_TRUE(waitUntil([&] {
            return even.server.hasPendingConnections()
                   && window->socket().state() == SocketControl::Connected;
        }));
        EXPECT_EQ(window->socket().remotePort(), port);
        // Takes the connection off the server's queue, so that the next round's wait cannot be met
        // by this one.
        delete even.server.nextPendingConnection();
        partsOf(*window).disconnectButton()->click();
        ASSERT_TRUE(isIdle());
    }
}

TEST_F(ClientWindowTest, ConnectCallThatFailsAtOnceIsLoggedAndLeavesTheWindowIdle) {
    keepNoEarlierConnections();
    const std::pair<const char *, const char *> boxes[] = {
        {"localhost", "abc"},         // port 0
        {"localhost", "0.5"},         // rounds to 0
        {"localhost", "70000"},       // beyond 65535
        {"localhost", "-23"},         // below 1
        {"localhost", "99999999999"}, // beyond a 32-bit integer
        {"   ", "23"},                // no host name once the spaces are trimmed
    };
    int lines = 0;
    for (const auto &[host, port] : boxes) {
        SCOPED_TRACE(std::string("host '") + host + "', port '" + port + "'");
        arrive(window->conversation(), "old");
        partsOf(*window).trafficView()->setText("old");
        partsOf(*window).sendLine()->addItem(QStringLiteral("old line"));
        partsOf(*window).sendLine()->setEditText(QStringLiteral("typed"));

        // These inputs fail inside the connect call, so the window is idle again when the click
        // returns, with no tick to wait for.
        clickConnect(QString::fromLatin1(host), QString::fromLatin1(port));
        EXPECT_TRUE(isIdle());
        // The view and the send line were emptied before the connect call failed, which is
        // the one line left.
        EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "");
        EXPECT_EQ(window->conversation().receivedBytes(), "");
        EXPECT_EQ(partsOf(*window).sendLine()->count(), 0);
        EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "");
        // Exactly one log line per failure, so the count runs from 1 to 6 over the rounds.
        EXPECT_EQ(errorLogLineCount(), ++lines);
        const std::string log = readErrorLog();
        // Cuts out the last line. The log ends in CR LF, at size - 2, so the search starts one
        // place before that and finds the break ahead of the last line; + 2 steps over it. With a
        // single line there is no such break: npos + 2 wraps round to 1, and the text starts at
        // its second character.
        const std::string last = log.substr(log.rfind("\r\n", log.size() - 3) + 2);
        EXPECT_NE(last.find(" frmMain cmdConnect_Click - "), std::string::npos) << last;
    }
    EXPECT_TRUE(noMessageBoxIsOpen());
}

TEST_F(ClientWindowTest, EnterInTheHostOrPortBoxConnects) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    partsOf(*window).hostBox()->setText(QStringLiteral("127.0.0.1"));
    partsOf(*window).portBox()->setText(QString::number(server.serverPort()));
    for (QLineEdit *box : {partsOf(*window).hostBox(), partsOf(*window).portBox()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // Needed in both rounds, because Disconnect at the end of the first puts the focus back in
        // the host box. The texts of the boxes outlast a connection, so they are set only once.
        box->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == box; }));
        EXPECT_EQ(window->defaultButton(), partsOf(*window).connectButton());
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] {
            return server.hasPendingConnections()
                   && window->socket().state() == SocketControl::Connected;
        }));
        delete server.nextPendingConnection();
        partsOf(*window).disconnectButton()->click();
        ASSERT_TRUE(isIdle());
    }
}

} // namespace
