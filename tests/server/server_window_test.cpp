// SPDX-License-Identifier: MIT
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/ports.h"
#include "support/window_parts.h"

#include "build_settings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>

#include <functional>
#include <utility>

using quay::MainWindow;
using quay::ServerWindow;
using quay::SocketControl;
using quay::TrafficView;
using namespace quay::test;

namespace {

// Drives a listening ServerWindow through its own widgets and through loopback sockets, then
// checks the socket state, the controls, the view's text and colours, the conversation and the
// error log. Window and peers share the test's thread, so whatever depends on socket traffic is
// checked after a wait, while the result of a click or a direct call is mostly checked straight
// after it. The view's tests rely on connectPeer having cleared the connection's event line, so
// offsets count from zero. The two colours are the ones expected for plain text and for control
// character markers.
constexpr QRgb kText = MainWindow::kDisplayTextColor;
constexpr QRgb kMarker = MainWindow::kMarkerColor;

TEST_F(ServerWindowTest, StartsListeningWithIdleFace) {
    EXPECT_EQ(window->windowTitle(), "Quaystand");
    // The fixture asks for port 0, so the box has to show the number the system assigned, not the
    // one requested.
    EXPECT_EQ(partsOf(*window).listenPortBox()->text(), QString::number(port));
    EXPECT_FALSE(lampIsGreen());
    EXPECT_FALSE(partsOf(*window).applyButton()->isEnabled());
    EXPECT_FALSE(partsOf(*window).disconnectButton()->isEnabled());
    EXPECT_FALSE(partsOf(*window).sendButton()->isEnabled());
    EXPECT_FALSE(partsOf(*window).sendCrLfButton()->isEnabled());
    EXPECT_TRUE(partsOf(*window).listenPortBox()->isEnabled());
    EXPECT_FALSE(window->isLoading());
}

TEST_F(ServerWindowTest, AcceptedClientsBytesShowWithExactColours) {
    auto peer = connectPeer();
    EXPECT_TRUE(partsOf(*window).disconnectButton()->isEnabled());
    EXPECT_TRUE(partsOf(*window).sendButton()->isEnabled());
    EXPECT_FALSE(partsOf(*window).listenPortBox()->isEnabled());

    peerSends(*peer, "Hi\r\n");
    auto *view = partsOf(*window).trafficView();
    EXPECT_EQ(view->text(), "HiCHR(13)CHR(10)\r\n");
    // Each run is start, length and colour. "Hi" takes 0 and 1, the two seven-character markers
    // take 2 to 15, and the real line break after them takes 16 and 17 in the text colour, 18
    // characters in all.
    const std::vector<TrafficView::ColorRun> first = {{0, 2, kText}, {2, 14, kMarker}, {16, 2, kText}};
    EXPECT_EQ(partsOf(*window).trafficView()->colorRuns(), first);
    EXPECT_EQ(partsOf(*window).trafficView()->length(), 18);

    // The second chunk's markers are counted from the first chunk's end; a peer-sent "CHR(65)"
    // is text, not a marker.
    peerSends(*peer, std::string("A\x07" "CHR(65)CHR(", 13));
    EXPECT_EQ(view->text(), "HiCHR(13)CHR(10)\r\nACHR(7)CHR(65)CHR(");
    // Neighbouring runs of one colour join: the line break at 16 and the new "A" make one run of
    // 3. CHR(7) then takes 6 characters from 19, and the 11 typed-out characters from 25 stay in
    // the text colour, ending at 36.
    const std::vector<TrafficView::ColorRun> both = {
        {0, 2, kText}, {2, 14, kMarker}, {16, 3, kText}, {19, 6, kMarker}, {25, 11, kText}};
    EXPECT_EQ(partsOf(*window).trafficView()->colorRuns(), both);
    // The conversation keeps the raw bytes, 4 and then 13, while the view holds 36 characters for
    // them.
    EXPECT_EQ(window->conversation().receivedBytes(), std::string("Hi\r\nA\x07" "CHR(65)CHR(", 17));
    EXPECT_EQ(partsOf(*window).trafficView()->length(), 36);
    EXPECT_TRUE(partsOf(*window).trafficView()->isDisplayVisible());
}

// An arrival announced while one is being taken in (to a part that turns the event loop while
// it looks at the first, as a message box does) fetches nothing; no new traffic comes, yet the
// waiting bytes are announced again and show afterwards.
TEST_F(ServerWindowTest, ArrivalWhileBusyFetchesNothingAndTheBytesShowAfterwards) {
    auto peer = connectPeer();
    struct TurnsTheEventLoop : quay::ConversationObserver {
        std::function<void()> duringFirstArrival;
        void received(const Piece &) override {
            // The exchange empties the function before it is called, so the nested step runs once
            // and the later arrival of "late" passes through without starting it again.
            if (auto during = std::exchange(duringFirstArrival, nullptr))
                during();
        }
    } observer;
    observer.duringFirstArrival = [&] {
        peer->write("late");
        peer->flush();
        // This wait runs inside the observer's call, while "early" is still being handled. It ends
        // with the four new bytes in the socket, not yet fetched.
        ASSERT_TRUE(waitUntil([&] { return window->socket().bytesAvailable() == 4; }));
        // Raised by hand so that an announcement surely falls inside the first arrival; the two
        // checks below show that it added nothing.
        emit window->socket().dataArrival(4);
        EXPECT_EQ(window->conversation().receivedBytes(), "early");
        EXPECT_EQ(partsOf(*window).trafficView()->text(), "early");
    };
    window->conversation().addObserver(&observer);
    peer->write("early");
    peer->flush();
    EXPECT_TRUE(waitUntil([&] { return partsOf(*window).trafficView()->text() == "earlylate"; }));
    // The observer is a local and the window outlives the test body, so it has to be taken off
    // before it goes out of scope.
    window->conversation().removeObserver(&observer);
    EXPECT_EQ(window->conversation().receivedBytes(), "earlylate");
}

TEST_F(ServerWindowTest, SecondClientIsRefusedAtOnce) {
    auto first = connectPeer();
    QTcpSocket second;
    second.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    // The error tells a refusal from a connection that was accepted and then closed, which would
    // also end unconnected.
    EXPECT_EQ(second.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(window->socket().state(), SocketControl::Connected);
}

TEST_F(ServerWindowTest, ClientCloseAndDisconnectBothReturnToListeningOnTheSamePort) {
    // With earlier connections kept, "kept" would still be in the view after the next client and
    // the empty check below would fail.
    keepNoEarlierConnections();
    auto peer = connectPeer();
    peerSends(*peer, "kept");
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    EXPECT_EQ(window->socket().localPort(), port);
    // The last client's traffic stays until the next one is accepted.
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "kept");

    // connectPeer would clear the view itself and hide whether accepting the new client did so.
    auto again = connectPeerKeepingEvents();
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "");
    partsOf(*window).disconnectButton()->click();
    // Checked without a wait: the click has to be listening again by the time it returns. Only the
    // peer needs time to learn of the end.
    EXPECT_TRUE(isListeningAgain());
    EXPECT_TRUE(waitUntil([&] { return again->state() == QAbstractSocket::UnconnectedState; }));
    connectPeer();
}

TEST_F(ServerWindowTest, WatchdogEndsAConnectionThatLeftConnected) {
    auto peer = connectPeer();
    // The socket drops out of Connected without a close event.
    window->socket().close();
    // No close event prompts the window here, so it has to notice the changed state by itself
    // within three seconds.
    EXPECT_TRUE(waitUntil([&] { return isListeningAgain(); }, 3000));
    EXPECT_EQ(window->socket().localPort(), port);
}

TEST_F(ServerWindowTest, ApplyMovesToAnotherPort) {
    // Port 0: the system picks a free port, and the box then shows the one it picked.
    partsOf(*window).listenPortBox()->setFocus();
    // Selected so that the typed 0 replaces the current number instead of being added to it.
    partsOf(*window).listenPortBox()->selectAll();
    QTest::keyClicks(partsOf(*window).listenPortBox(), QStringLiteral("0"));
    EXPECT_TRUE(partsOf(*window).applyButton()->isEnabled());
    EXPECT_EQ(window->defaultButton(), partsOf(*window).applyButton());

    // Enter in the port box presses Apply, the default button.
    QTest::keyClick(partsOf(*window).listenPortBox(), Qt::Key_Return);
    EXPECT_EQ(window->socket().state(), SocketControl::Listening);
    const int other = window->socket().localPort();
    EXPECT_NE(other, 0);
    EXPECT_NE(other, port);
    EXPECT_EQ(partsOf(*window).listenPortBox()->text(), QString::number(other));
    EXPECT_FALSE(partsOf(*window).applyButton()->isEnabled());

    QTcpSocket oldPort;
    oldPort.connectToHost(QStringLiteral("127.0.0.1"), port);
    // An attempt that ends unconnected shows that the window no longer takes clients on the port
    // it left.
    EXPECT_TRUE(waitUntil([&] { return oldPort.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(ServerWindowTest, PortBoxTakesDigitsBackspaceAndPointOnly) {
    partsOf(*window).listenPortBox()->setFocus();
    partsOf(*window).listenPortBox()->clear();
    QTest::keyClicks(partsOf(*window).listenPortBox(), "2a-3.5x");
    // The letters and the minus sign are dropped one key at a time, so "2a-3.5x" leaves "23.5".
    EXPECT_EQ(partsOf(*window).listenPortBox()->text(), "23.5");
    QTest::keyClick(partsOf(*window).listenPortBox(), Qt::Key_Backspace);
    EXPECT_EQ(partsOf(*window).listenPortBox()->text(), "23.");
}

TEST_F(ServerWindowTest, ApplyRoundsHalvesToEven) {
    // An even port kept for the window: x.5 rounds to it.
    const ReservedEvenPort even;
    const quint16 other = even.port();
    // With port 4000, for example, the box holds 4000.5 and has to give 4000; rounding halves up
    // would give 4001.
    partsOf(*window).listenPortBox()->setText(QString::number(other) + ".5");
    partsOf(*window).applyButton()->click();
    EXPECT_EQ(window->socket().localPort(), other);
}

TEST_F(ServerWindowTest, ApplyWhileConnectedShowsTheMessage) {
    auto peer = connectPeer();
    ShownMessage shown;
    ModalScript script;
    script.then(answerMessageBox(&shown));
    // Called directly because Apply is disabled while a client is connected. The script is set up
    // first, since the message box holds up this call until it is answered.
    window->applyPort();
    EXPECT_EQ(shown.text, "Cannot change the port while connected!");
    EXPECT_EQ(shown.title, "Quaystand");
    EXPECT_EQ(window->socket().state(), SocketControl::Connected);
    EXPECT_FALSE(partsOf(*window).applyButton()->isEnabled());
}

// Stands outside the fixture, whose SetUp requires a window that is already listening. The answer
// to the message is scripted before the window is built, because the message appears during
// construction.
TEST(ServerWindowStart, PortInUseShowsTheMessageBeforeTheWindow) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    ShownMessage shown;
    ModalScript script;
    script.then(answerMessageBox(&shown));
    ServerWindow window(occupant.serverPort(), QHostAddress::LocalHost);
    EXPECT_EQ(shown.text, "The server port is being used by another application.");
    EXPECT_EQ(shown.title, "Quaystand");
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(window.socket().state(), SocketControl::Listening);
    EXPECT_EQ(partsOf(window).listenPortBox()->text(), QString::number(occupant.serverPort()));
    // Apply is ready for the same port: one step listens once the port is free.
    EXPECT_TRUE(partsOf(window).applyButton()->isEnabled());
    EXPECT_TRUE(partsOf(window).listenPortBox()->isEnabled());
}

TEST_F(ServerWindowTest, FailedRelistenAfterCloseShowsNotListeningAndLogsOneLine) {
    auto peer = connectPeer();
    // While the client is held nothing listens, so another program can take the port.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, port));
    peer->disconnectFromHost();
    // Waits for the lamp alone: isListeningAgain also requires the Listening state, which cannot
    // come back while the occupant holds the port.
    ASSERT_TRUE(waitUntil([&] { return !lampIsGreen(); }));
    EXPECT_TRUE(partsOf(*window).listenPortBox()->isEnabled());
    EXPECT_FALSE(partsOf(*window).disconnectButton()->isEnabled());
    EXPECT_EQ(window->socket().state(), SocketControl::Closed);
    EXPECT_EQ(errorLogLineCount(), 1);
    EXPECT_NE(readErrorLog().find(" frmMain sckListen_Close - "), std::string::npos);
}

TEST_F(ServerWindowTest, FailedSendWritesExactlyOneLogLine) {
    partsOf(*window).sendLine()->setEditText("hello");
    // No client is connected, so the send fails; the call goes past the send button, which is
    // disabled in this state.
    window->send();
    const QString log = QString::fromLatin1(readErrorLog());
    // The pattern is anchored at both ends and its dot does not cross a line feed, so a second
    // entry would break the match. Escaping keeps any dots in the version text literal.
    const QRegularExpression line(
        QStringLiteral("^\\S+ \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d server_tests v")
        + QRegularExpression::escape(QString::fromLatin1(quay::settings::kVersionText))
        + QStringLiteral("  frmMain SendChars - \\S.*\\r\\n$"));
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
    // The typed text stays for another try.
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "hello");
}

} // namespace
