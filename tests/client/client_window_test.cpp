#include "client/client_fixture.h"
#include "support/places.h"

#include "core/app_version.h"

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

// A server that accepts late. Its listen queue holds one connection, which a filler takes before
// the window connects: the system then drops the window's connection request and the window's
// system sends it again a few seconds later. Once accepting starts, the queue empties and the
// next try gets through; until then the window's attempt stays under way (Connecting).
class SlowServer {
public:
    SlowServer() {
        server.setListenBacklogSize(0);
        if (!server.listen(QHostAddress::LocalHost, 0))
            return;
        server.pauseAccepting();
        filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ready_ = filler.waitForConnected(5000);
    }

    bool ready() const { return ready_; }
    QString port() const { return QString::number(server.serverPort()); }
    void startAccepting() { server.resumeAccepting(); }

    // The accepted connection whose far end is the given local port of the window.
    QTcpSocket *acceptedFrom(int windowPort) {
        QTcpSocket *found = nullptr;
        WaitUntil([&] {
            while (server.hasPendingConnections()) {
                QTcpSocket *next = server.nextPendingConnection();
                if (next->peerPort() == windowPort)
                    found = next;
            }
            return found != nullptr;
        });
        return found;
    }

    QTcpServer server;
    QTcpSocket filler;

private:
    bool ready_ = false;
};

bool NoMessageBoxIsOpen() { return QApplication::activeModalWidget() == nullptr; }

TEST_F(ClientWindowTest, HeaderBandControlsSitInTheirPlaces) {
    ExpectPlaces(*window, {
        {"txtServer", {56, 8, 201, 21}, "", "Server hostname or IP address."},
        {"txtPort", {304, 8, 49, 21}, "", "The port number of the server."},
        {"cmdConnect", {488, 8, 73, 23}, "Connect", "Connect to server."},
        {"cmdDisconnect", {488, 8, 73, 23}, "Disconnect", ""},
    });
    // Labels are sized to their text; only their places are fixed.
    for (const QLabel *label : {window->lblServer, window->lblPort})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window->lblServer->pos(), QPoint(8, 11));
    EXPECT_EQ(window->lblServer->text(), "Server:");
    EXPECT_EQ(window->lblPort->pos(), QPoint(272, 11));
    EXPECT_EQ(window->lblPort->text(), "Port:");

    EXPECT_EQ(window->windowTitle(), "Quaydial");
    EXPECT_EQ(window->socket().objectName(), "sckConnect");
    EXPECT_EQ(window->frame->objectName(), "fraData");
    EXPECT_EQ(window->mnuView->objectName(), "View");
    ASSERT_NE(window->mnuHelpAbout, nullptr);
    EXPECT_EQ(window->mnuHelpAbout->text(), "&About");
}

TEST_F(ClientWindowTest, StartsIdleWithLocalhostSelected) {
    EXPECT_EQ(window->txtServer->text(), "localhost");
    EXPECT_EQ(window->txtPort->text(), "23");
    EXPECT_TRUE(IsIdle());
    EXPECT_FALSE(window->mnuViewHideAnsi->isChecked());
    EXPECT_FALSE(window->mnuViewHideCharCodes->isChecked());
    EXPECT_FALSE(window->blnLoading);
    EXPECT_EQ(quay::strAppVersion, quay::settings::kVersionText);
    EXPECT_TRUE(window->Timer1->isActive());

    EXPECT_EQ(window->txtServer->selectedText(), "localhost");
    EXPECT_EQ(window->txtServer->selectionStart(), 0);
}

TEST_F(ClientWindowTest, TabVisitsTheVisibleEnabledControlsInOrder) {
    QWidget *sendLine = window->cmbSend;
    EXPECT_EQ(TabWalk(window->txtServer, 6),
              QList<QWidget *>({window->txtServer, window->txtPort, window->cmdConnect,
                                window->txtData, sendLine, window->txtServer}));

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ConnectTo(server);
    EXPECT_EQ(TabWalk(window->txtServer, 8),
              QList<QWidget *>({window->txtServer, window->txtPort, window->cmdDisconnect,
                                window->txtData, sendLine, window->cmdSend, window->cmdSendCRLF,
                                window->txtServer}));
}

TEST_F(ClientWindowTest, ExchangesExactBytesBothWays) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = ConnectTo(server);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(ShowsConnectedFace());
    EXPECT_EQ(QApplication::focusWidget(), window->cmbSend);
    EXPECT_EQ(window->defaultButton(), window->cmdSendCRLF);

    PeerSends(*peer, std::string("Hi\r\n\xff\x00", 6));
    EXPECT_EQ(window->txtData->text(), "HiCHR(13)CHR(10)\r\nCHR(255)CHR(0)");
    EXPECT_EQ(window->strRawData, std::string("Hi\r\n\xff\x00", 6));

    // Enter in the send line presses Send + CRLF.
    QTest::keyClicks(window->cmbSend, "ok<IAC><DO><CHR(1)>");
    QTest::keyClick(window->cmbSend, Qt::Key_Return);
    EXPECT_EQ(PeerReceives(*peer, 7), "ok\xff\xfd\x01\r\n");

    window->cmbSend->setEditText("<ESC>[A");
    window->cmdSend->click();
    EXPECT_EQ(PeerReceives(*peer, 3), "\x1b[A");
    EXPECT_EQ(window->cmbSend->count(), 2);
    EXPECT_EQ(ErrorLogLineCount(), 0);
}

TEST_F(ClientWindowTest, RefusedPortReturnsToIdleAtTheNextTickSilently) {
    const quint16 nobodyListens = FreePort();
    ClickConnect(QStringLiteral("127.0.0.1"), QString::number(nobodyListens));
    // The connected face shows at once, while the attempt is still being made.
    EXPECT_TRUE(ShowsConnectedFace());
    EXPECT_TRUE(WaitUntil([&] { return IsIdle(); }, 2000));
    EXPECT_TRUE(NoMessageBoxIsOpen());
    EXPECT_EQ(ErrorLogLineCount(), 0);
    EXPECT_EQ(window->txtData->text(), "");
}

TEST_F(ClientWindowTest, EmptyHostOrPortBoxDoesNothing) {
    const std::pair<const char *, const char *> boxes[] = {{"", "23"}, {"localhost", ""}};
    for (const auto &[host, port] : boxes) {
        SCOPED_TRACE(std::string("host '") + host + "', port '" + port + "'");
        window->strRawData = "kept";
        window->txtData->setText("kept");
        window->cmbSend->addItem(QStringLiteral("sent before"));
        const int history = window->cmbSend->count();
        ClickConnect(QString::fromLatin1(host), QString::fromLatin1(port));
        EXPECT_TRUE(IsIdle());
        EXPECT_EQ(window->txtData->text(), "kept");
        EXPECT_EQ(window->strRawData, "kept");
        EXPECT_EQ(window->cmbSend->count(), history);
    }
    EXPECT_EQ(ErrorLogLineCount(), 0);
}

TEST_F(ClientWindowTest, DisconnectReturnsToIdleAndTheNextConnectEmptiesEverything) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = ConnectTo(server);
    ASSERT_NE(peer, nullptr);
    PeerSends(*peer, "traffic");
    window->cmbSend->setEditText("line");
    window->cmdSend->click();

    window->cmdDisconnect->click();
    EXPECT_TRUE(IsIdle());
    EXPECT_EQ(QApplication::focusWidget(), window->txtServer);
    EXPECT_TRUE(WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    // The view and the history stay until the next Connect.
    EXPECT_EQ(window->txtData->text(), "traffic");
    EXPECT_EQ(window->cmbSend->count(), 1);

    window->cmbSend->setEditText("typed");
    ConnectTo(server);
    EXPECT_EQ(window->txtData->text(), "");
    EXPECT_EQ(window->strRawData, "");
    EXPECT_EQ(window->lngShownLength, 0);
    EXPECT_EQ(window->cmbSend->count(), 0);
    EXPECT_EQ(window->cmbSend->currentText(), "");
}

TEST_F(ClientWindowTest, ServerClosingReturnsToIdleWithTheTrafficStillShown) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = ConnectTo(server);
    ASSERT_NE(peer, nullptr);
    PeerSends(*peer, "bye\r\n");
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return IsIdle(); }));
    EXPECT_EQ(QApplication::focusWidget(), window->txtServer);
    EXPECT_EQ(window->defaultButton(), window->cmdConnect);
    EXPECT_EQ(window->txtData->text(), "byeCHR(13)CHR(10)\r\n");
    EXPECT_EQ(ErrorLogLineCount(), 0);
}

TEST_F(ClientWindowTest, WatchdogEndsAConnectionThatLeftConnectedWithoutACloseEvent) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ConnectTo(server);
    window->socket().close();
    EXPECT_TRUE(ShowsConnectedFace());
    EXPECT_TRUE(WaitUntil([&] { return IsIdle(); }, 2000));
}

TEST_F(ClientWindowTest, ClosingTheWindowClosesTheConnection) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = ConnectTo(server);
    ASSERT_NE(peer, nullptr);
    window->mnuFileExit->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->socket().state(), SocketControl::Closed);
    EXPECT_TRUE(WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(ClientWindowTest, SendWhileTheAttemptIsUnderWayEndsItWithoutALogLine) {
    SlowServer slow;
    ASSERT_TRUE(slow.ready());
    ClickConnect(QStringLiteral("127.0.0.1"), slow.port());
    ASSERT_EQ(window->socket().state(), SocketControl::Connecting);

    window->cmbSend->setEditText("hello");
    window->cmdSend->click();
    EXPECT_TRUE(IsIdle());
    EXPECT_EQ(QApplication::focusWidget(), window->txtServer);
    EXPECT_EQ(ErrorLogLineCount(), 0);
    // The typed line stays for another try; its history entry was made.
    EXPECT_EQ(window->cmbSend->currentText(), "hello");
    EXPECT_EQ(window->cmbSend->count(), 1);
}

TEST_F(ClientWindowTest, SlowAcceptingServerIsReachedAfterSeveralTicks) {
    SlowServer slow;
    ASSERT_TRUE(slow.ready());
    QSignalSpy ticks(window->Timer1, &QTimer::timeout);
    ClickConnect(QStringLiteral("127.0.0.1"), slow.port());

    // Two watchdog ticks pass while the attempt is still under way, and leave it alone.
    ASSERT_TRUE(WaitUntil([&] { return ticks.count() >= 2 || !ShowsConnectedFace(); }));
    ASSERT_TRUE(ShowsConnectedFace());
    ASSERT_EQ(window->socket().state(), SocketControl::Connecting);

    slow.startAccepting();
    ASSERT_TRUE(WaitUntil([&] { return window->socket().state() == SocketControl::Connected; },
                          static_cast<int>(ClientWindow::kConnectTimeoutMs)));
    EXPECT_TRUE(ShowsConnectedFace());
    QTcpSocket *peer = slow.acceptedFrom(window->socket().localPort());
    ASSERT_NE(peer, nullptr);
    PeerSends(*peer, "late");
    EXPECT_EQ(window->txtData->text(), "late");
}

TEST_F(ClientWindowTest, AttemptStillUnderWayIsAbandonedAfterTheConnectTimeout) {
    SlowServer neverAccepts;
    ASSERT_TRUE(neverAccepts.ready());
    QElapsedTimer clock;
    clock.start();
    ClickConnect(QStringLiteral("127.0.0.1"), neverAccepts.port());
    ASSERT_TRUE(WaitUntil([&] { return !ShowsConnectedFace(); },
                          static_cast<int>(ClientWindow::kConnectTimeoutMs) + 3000));
    EXPECT_GE(clock.elapsed(), ClientWindow::kConnectTimeoutMs);
    EXPECT_TRUE(IsIdle());
    EXPECT_TRUE(NoMessageBoxIsOpen());
    EXPECT_EQ(ErrorLogLineCount(), 0);
}

// A server on an even port, so that halves can be seen rounding to it from either side. The
// system hands out mostly odd ports when asked for any, so even ones near such a port are tried.
struct EvenPortServer {
    EvenPortServer() {
        const int start = (FreePort() & ~1) + 2;
        for (int port = start; port < start + 200 && port <= 65534 && !server.isListening(); port += 2)
            server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    QTcpServer server;
};

TEST_F(ClientWindowTest, PortIsTheLeadingNumberRoundedHalfToEven) {
    EvenPortServer even;
    ASSERT_TRUE(even.server.isListening());
    const int port = even.server.serverPort();
    const QString texts[] = {QStringLiteral("%1abc").arg(port), QStringLiteral("%1.5").arg(port),
                             QStringLiteral("%1.5").arg(port - 1)};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        ClickConnect(QStringLiteral("127.0.0.1"), text);
        EXPECT_TRUE(WaitUntil([&] {
            return even.server.hasPendingConnections()
                   && window->socket().state() == SocketControl::Connected;
        }));
        EXPECT_EQ(window->socket().remotePort(), port);
        delete even.server.nextPendingConnection();
        window->cmdDisconnect->click();
        ASSERT_TRUE(IsIdle());
    }
}

TEST_F(ClientWindowTest, ConnectCallThatFailsAtOnceIsLoggedAndLeavesTheWindowIdle) {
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
        window->strRawData = "old";
        window->txtData->setText("old");
        window->cmbSend->addItem(QStringLiteral("old line"));
        window->cmbSend->setEditText(QStringLiteral("typed"));

        ClickConnect(QString::fromLatin1(host), QString::fromLatin1(port));
        EXPECT_TRUE(IsIdle());
        // The view and the send line were emptied before the connect call failed.
        EXPECT_EQ(window->txtData->text(), "");
        EXPECT_EQ(window->strRawData, "");
        EXPECT_EQ(window->cmbSend->count(), 0);
        EXPECT_EQ(window->cmbSend->currentText(), "");
        EXPECT_EQ(ErrorLogLineCount(), ++lines);
        const std::string log = ReadErrorLog();
        const std::string last = log.substr(log.rfind("\r\n", log.size() - 3) + 2);
        EXPECT_NE(last.find(" frmMain cmdConnect_Click - "), std::string::npos) << last;
    }
    EXPECT_TRUE(NoMessageBoxIsOpen());
}

TEST_F(ClientWindowTest, EnterInTheHostOrPortBoxConnects) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    window->txtServer->setText(QStringLiteral("127.0.0.1"));
    window->txtPort->setText(QString::number(server.serverPort()));
    for (QLineEdit *box : {window->txtServer, window->txtPort}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == box; }));
        EXPECT_EQ(window->defaultButton(), window->cmdConnect);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(WaitUntil([&] {
            return server.hasPendingConnections()
                   && window->socket().state() == SocketControl::Connected;
        }));
        delete server.nextPendingConnection();
        window->cmdDisconnect->click();
        ASSERT_TRUE(IsIdle());
    }
}

} // namespace
