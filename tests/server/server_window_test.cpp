#include "server/server_fixture.h"
#include "support/modal_script.h"

#include "build_settings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>

using quay::MainWindow;
using quay::ServerWindow;
using quay::SocketControl;
using quay::TrafficView;
using namespace quay::test;

namespace {

constexpr QRgb kText = MainWindow::kDisplayTextColor;
constexpr QRgb kMarker = MainWindow::kMarkerColor;

TEST_F(ServerWindowTest, StartsListeningWithIdleFace) {
    EXPECT_EQ(window->windowTitle(), "Quaystand");
    EXPECT_EQ(window->txtServerPort->text(), QString::number(port));
    EXPECT_FALSE(LampIsGreen());
    EXPECT_FALSE(window->cmdSave->isEnabled());
    EXPECT_FALSE(window->cmdDisconnect->isEnabled());
    EXPECT_FALSE(window->cmdSend->isEnabled());
    EXPECT_FALSE(window->cmdSendCRLF->isEnabled());
    EXPECT_TRUE(window->txtServerPort->isEnabled());
    EXPECT_FALSE(window->blnLoading);
}

TEST_F(ServerWindowTest, AcceptedClientsBytesShowWithExactColours) {
    auto peer = ConnectPeer();
    EXPECT_TRUE(window->cmdDisconnect->isEnabled());
    EXPECT_TRUE(window->cmdSend->isEnabled());
    EXPECT_FALSE(window->txtServerPort->isEnabled());

    PeerSends(*peer, "Hi\r\n");
    EXPECT_EQ(window->txtData->text(), "HiCHR(13)CHR(10)\r\n");
    const std::vector<TrafficView::ColorRun> first = {{0, 2, kText}, {2, 14, kMarker}, {16, 2, kText}};
    EXPECT_EQ(window->txtData->colorRuns(), first);
    EXPECT_EQ(window->lngShownLength, 18);

    // The second chunk's markers are counted from the first chunk's end; a peer-sent "CHR(65)"
    // is coloured like a marker, an unclosed "CHR(" is not.
    PeerSends(*peer, std::string("A\x07" "CHR(65)CHR(", 13));
    EXPECT_EQ(window->txtData->text(), "HiCHR(13)CHR(10)\r\nACHR(7)CHR(65)CHR(");
    const std::vector<TrafficView::ColorRun> both = {
        {0, 2, kText}, {2, 14, kMarker}, {16, 3, kText}, {19, 13, kMarker}, {32, 4, kText}};
    EXPECT_EQ(window->txtData->colorRuns(), both);
    EXPECT_EQ(window->strRawData, std::string("Hi\r\nA\x07" "CHR(65)CHR(", 17));
    EXPECT_EQ(window->lngShownLength, 36);
    EXPECT_TRUE(window->txtData->isDisplayVisible());
}

TEST_F(ServerWindowTest, ArrivalWhileBusyFetchesNothingAndTheBytesShowAfterwards) {
    auto peer = ConnectPeer();
    window->intReceiving = 1;
    peer->write("late");
    peer->flush();
    ASSERT_TRUE(WaitUntil([&] { return window->socket().bytesAvailable() == 4; }));
    EXPECT_EQ(window->strRawData, "");
    EXPECT_EQ(window->txtData->text(), "");

    // No new traffic comes, yet the waiting bytes are announced again.
    window->intReceiving = 0;
    EXPECT_TRUE(WaitUntil([&] { return window->txtData->text() == "late"; }));
}

TEST_F(ServerWindowTest, SecondClientIsRefusedAtOnce) {
    auto first = ConnectPeer();
    QTcpSocket second;
    second.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(WaitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(second.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(window->socket().state(), SocketControl::Connected);
}

TEST_F(ServerWindowTest, ClientCloseAndDisconnectBothReturnToListeningOnTheSamePort) {
    auto peer = ConnectPeer();
    PeerSends(*peer, "kept");
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return IsListeningAgain(); }));
    EXPECT_EQ(window->socket().localPort(), port);
    // The last client's traffic stays until the next one is accepted.
    EXPECT_EQ(window->txtData->text(), "kept");

    auto again = ConnectPeer();
    EXPECT_EQ(window->txtData->text(), "");
    window->cmdDisconnect->click();
    EXPECT_TRUE(IsListeningAgain());
    EXPECT_TRUE(WaitUntil([&] { return again->state() == QAbstractSocket::UnconnectedState; }));
    ConnectPeer();
}

TEST_F(ServerWindowTest, WatchdogEndsAConnectionThatLeftConnected) {
    auto peer = ConnectPeer();
    // The socket drops out of Connected without a close event.
    window->socket().close();
    EXPECT_TRUE(WaitUntil([&] { return IsListeningAgain(); }, 3000));
    EXPECT_EQ(window->socket().localPort(), port);
}

TEST_F(ServerWindowTest, ApplyMovesToAnotherPort) {
    const quint16 other = FreePort();
    window->txtServerPort->setFocus();
    window->txtServerPort->selectAll();
    QTest::keyClicks(window->txtServerPort, QString::number(other));
    EXPECT_TRUE(window->cmdSave->isEnabled());
    EXPECT_EQ(window->defaultButton(), window->cmdSave);

    // Enter in the port box presses Apply, the default button.
    QTest::keyClick(window->txtServerPort, Qt::Key_Return);
    EXPECT_EQ(window->socket().state(), SocketControl::Listening);
    EXPECT_EQ(window->socket().localPort(), other);
    EXPECT_EQ(window->txtServerPort->text(), QString::number(other));
    EXPECT_FALSE(window->cmdSave->isEnabled());

    QTcpSocket oldPort;
    oldPort.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(WaitUntil([&] { return oldPort.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(ServerWindowTest, PortBoxTakesDigitsBackspaceAndPointOnly) {
    window->txtServerPort->setFocus();
    window->txtServerPort->clear();
    QTest::keyClicks(window->txtServerPort, "2a-3.5x");
    EXPECT_EQ(window->txtServerPort->text(), "23.5");
    QTest::keyClick(window->txtServerPort, Qt::Key_Backspace);
    EXPECT_EQ(window->txtServerPort->text(), "23.");
}

TEST_F(ServerWindowTest, ApplyRoundsHalvesToEven) {
    // An even port that is free: x.5 rounds to it.
    quint16 other = 0;
    QTcpServer probe;
    ASSERT_TRUE(WaitUntil([&] {
        const quint16 candidate = FreePort() & ~1;
        if (candidate == port || !probe.listen(QHostAddress::Any, candidate))
            return false;
        probe.close();
        other = candidate;
        return true;
    })) << "found no free even port";
    window->txtServerPort->setText(QString::number(other) + ".5");
    window->cmdSave->click();
    EXPECT_EQ(window->socket().localPort(), other);
}

TEST_F(ServerWindowTest, ApplyWhileConnectedShowsTheMessage) {
    auto peer = ConnectPeer();
    ShownMessage shown;
    ModalScript script;
    script.then(AnswerMessageBox(&shown));
    window->cmdSave_Click();
    EXPECT_EQ(shown.text, "Cannot change the port while connected!");
    EXPECT_EQ(shown.title, "Quaystand");
    EXPECT_EQ(window->socket().state(), SocketControl::Connected);
    EXPECT_FALSE(window->cmdSave->isEnabled());
}

TEST(ServerWindowStart, PortInUseShowsTheMessageBeforeTheWindow) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    ShownMessage shown;
    ModalScript script;
    script.then(AnswerMessageBox(&shown));
    ServerWindow window(occupant.serverPort());
    EXPECT_EQ(shown.text, "The server port is being used by another application.");
    EXPECT_EQ(shown.title, "Quaystand");
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(window.socket().state(), SocketControl::Listening);
    EXPECT_EQ(window.txtServerPort->text(), QString::number(occupant.serverPort()));
    EXPECT_FALSE(window.cmdSave->isEnabled());
    EXPECT_TRUE(window.txtServerPort->isEnabled());
}

TEST_F(ServerWindowTest, FailedRelistenAfterCloseShowsNotListeningAndLogsOneLine) {
    auto peer = ConnectPeer();
    // While the client is held nothing listens, so another program can take the port.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, port));
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return !LampIsGreen(); }));
    EXPECT_TRUE(window->txtServerPort->isEnabled());
    EXPECT_FALSE(window->cmdDisconnect->isEnabled());
    EXPECT_EQ(window->socket().state(), SocketControl::Closed);
    EXPECT_EQ(ErrorLogLineCount(), 1);
    EXPECT_NE(ReadErrorLog().find(" frmMain sckListen_Close - "), std::string::npos);
}

TEST_F(ServerWindowTest, FailedSendWritesExactlyOneLogLine) {
    window->cmbSend->setEditText("hello");
    window->cmdSend_Click();
    const QString log = QString::fromLatin1(ReadErrorLog());
    const QRegularExpression line(
        QStringLiteral("^\\S+ \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d server_tests v")
        + QRegularExpression::escape(QString::fromLatin1(quay::settings::kVersionText))
        + QStringLiteral("  frmMain SendChars - \\S.*\\r\\n$"));
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
    // The typed text stays for another try.
    EXPECT_EQ(window->cmbSend->currentText(), "hello");
}

} // namespace
