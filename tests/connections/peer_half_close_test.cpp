// SPDX-License-Identifier: MIT
// Connection > Stay Open After the Peer's FIN: a peer that shuts down its sending side still gets
// what is typed afterwards, until Disconnect; a peer that had closed altogether answers a send
// with a reset, and the connection ends so. Quaystand takes a new client in place of a connection
// whose peer has finished sending, and turns away one that comes while a client is connected,
// with a line that names it.
#include "client/client_fixture.h"
#include "connections/connection_peers.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "tools/file_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/socket.h>

using namespace quay::test;

namespace {

// The event lines of a view, their words only.
std::vector<std::string> events(const quay::TrafficView &view) {
    std::vector<std::string> said;
    for (const std::string &line : linesOf(view.text()))
        if (isEventLine(line))
            said.push_back(eventSaid(line));
    return said;
}

void stayOpen(quay::MainWindow &window) {
    auto *option = window.findChild<QAction *>(QStringLiteral("mnuConnectionStayOpen"));
    ASSERT_NE(option, nullptr);
    ASSERT_FALSE(option->isChecked()); // off at start
    option->trigger();
    ASSERT_TRUE(option->isChecked());
}

enum class PeerEnd {
    ShutsDownSending, // shutdown(SHUT_WR), and goes on reading
    ClosesAltogether, // close(): a send to it is answered by a reset
};

struct HalfCloseCase {
    const char *name;
    PeerEnd end;
};

// The peer sends its request and ends as the case says, once the window holds the request.
void peerAsksAndEnds(QTcpSocket &peer, const quay::MainWindow &window, PeerEnd end) {
    ASSERT_TRUE(peerSends(peer, window, "GET / HTTP/1.0\r\n\r\n"));
    if (end == PeerEnd::ShutsDownSending)
        ASSERT_EQ(::shutdown(static_cast<int>(peer.socketDescriptor()), SHUT_WR), 0);
    else
        peer.close();
    ASSERT_TRUE(waitUntil([&] {
        const auto said = events(*partsOf(window).trafficView());
        return !said.empty() && said.back() == "the peer closed its sending side";
    }));
}

void typeAnswer(const quay::MainWindow &window) {
    partsOf(window).sendLine()->setEditText(QStringLiteral("HTTP/1.0 200 OK"));
    partsOf(window).sendCrLfButton()->click();
}

// After the answer: the half-closing peer has it, and Disconnect ends the connection; the peer
// that closed altogether reset the connection.
std::vector<std::string> expectedEnd(PeerEnd end) {
    return end == PeerEnd::ShutsDownSending
               ? std::vector<std::string>{"the peer closed its sending side", "closed by the user"}
               : std::vector<std::string>{"the peer closed its sending side", "reset by the peer"};
}

const auto kCases = testing::Values(HalfCloseCase{"ShutsDownSending", PeerEnd::ShutsDownSending},
                                    HalfCloseCase{"ClosesAltogether", PeerEnd::ClosesAltogether});
const auto kCaseName = [](const testing::TestParamInfo<HalfCloseCase> &info) {
    return std::string(info.param.name);
};

class ServerHalfCloseTest : public ServerWindowTest, public testing::WithParamInterface<HalfCloseCase> {};

TEST_P(ServerHalfCloseTest, TheAnswerAfterThePeersFinArrivesOrMeetsItsReset) {
    stayOpen(*window);
    const PeerEnd end = GetParam().end;
    auto peer = connectPeerKeepingEvents();
    peerAsksAndEnds(*peer, *window, end);
    EXPECT_TRUE(lampIsGreen());
    EXPECT_EQ(window->socket().state(), quay::SocketControl::Connected);
    typeAnswer(*window);
    const std::string answer = "HTTP/1.0 200 OK\r\n";
    if (end == PeerEnd::ShutsDownSending) {
        EXPECT_EQ(peerReceives(*peer, answer.size()), answer);
        EXPECT_TRUE(window->socket().state() == quay::SocketControl::Connected && lampIsGreen());
        partsOf(*window).disconnectButton()->click();
        EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    }
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); })) << partsOf(*window).trafficView()->text();
    std::vector<std::string> said = events(*partsOf(*window).trafficView());
    ASSERT_EQ(said.size(), 3u) << partsOf(*window).trafficView()->text();
    EXPECT_TRUE(said[0].starts_with("connected from 127.0.0.1:")) << said[0];
    said.erase(said.begin());
    EXPECT_EQ(said, expectedEnd(end));
    EXPECT_EQ(window->conversation().receivedBytes(), "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(errorLogLineCount(), 0);

    if (end != PeerEnd::ShutsDownSending
        || QProcess::execute(QStringLiteral("tshark"), {QStringLiteral("-v")}) != 0)
        return;
    // The capture: the request, the peer's FIN, the answer after it, this end's FIN.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("peer-half.pcapng"));
    ModalScript script;
    ShownMessage saved;
    script.then(chooseInFileDialog(path)).then(answerMessageBox(&saved));
    partsOf(*window).exportCaptureAction()->trigger();
    ASSERT_TRUE(saveEnds(*window, script));
    QProcess tshark;
    tshark.start(QStringLiteral("tshark"),
                 {QStringLiteral("-r"), path, QStringLiteral("-Y"),
                  QStringLiteral("tcp.flags.fin==1 || tcp.len>0"), QStringLiteral("-T"),
                  QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("tcp.srcport"),
                  QStringLiteral("-e"), QStringLiteral("tcp.flags.fin"), QStringLiteral("-e"),
                  QStringLiteral("tcp.len")});
    ASSERT_TRUE(tshark.waitForFinished(60000));
    const QStringList lines =
        QString::fromLatin1(tshark.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString server = QString::number(port) + u'\t';
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t0\t18")) && !lines[0].startsWith(server));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t1\t0")) && !lines[1].startsWith(server));
    EXPECT_EQ(lines[2], server + QStringLiteral("0\t") + QString::number(answer.size()));
    EXPECT_EQ(lines[3], server + QStringLiteral("1\t0"));
}

INSTANTIATE_TEST_SUITE_P(PeerEnds, ServerHalfCloseTest, kCases, kCaseName);

class ClientHalfCloseTest : public ClientWindowTest, public testing::WithParamInterface<HalfCloseCase> {};

TEST_P(ClientHalfCloseTest, TheAnswerAfterThePeersFinArrivesOrMeetsItsReset) {
    stayOpen(*window);
    const PeerEnd end = GetParam().end;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectKeepingEvents(server);
    ASSERT_NE(peer, nullptr);
    peerAsksAndEnds(*peer, *window, end);
    EXPECT_TRUE(showsConnectedFace());
    typeAnswer(*window);
    const std::string answer = "HTTP/1.0 200 OK\r\n";
    if (end == PeerEnd::ShutsDownSending) {
        EXPECT_EQ(peerReceives(*peer, answer.size()), answer);
        EXPECT_TRUE(showsConnectedFace());
        partsOf(*window).disconnectButton()->click();
        EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    }
    ASSERT_TRUE(waitUntil([&] { return isIdle(); })) << partsOf(*window).trafficView()->text();
    std::vector<std::string> said = events(*partsOf(*window).trafficView());
    ASSERT_EQ(said.size(), 3u) << partsOf(*window).trafficView()->text();
    EXPECT_TRUE(said[0].starts_with("connected to 127.0.0.1:")) << said[0];
    said.erase(said.begin());
    EXPECT_EQ(said, expectedEnd(end));
}

INSTANTIATE_TEST_SUITE_P(PeerEnds, ClientHalfCloseTest, kCases, kCaseName);

// With Reconnect Automatically the server's FIN ends the connection: a server that has gone
// must be reached again, and nothing else would tell that it has.
TEST_F(ClientWindowTest, ReconnectingTakesThePeersFinForTheEnd) {
    stayOpen(*window);
    partsOf(*window).reconnectAutomaticallyAction()->trigger();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectKeepingEvents(server);
    ASSERT_NE(peer, nullptr);
    peerSends(*peer, "bye");
    ::shutdown(static_cast<int>(peer->socketDescriptor()), SHUT_WR);
    ASSERT_TRUE(waitUntil([&] {
        const auto said = events(*partsOf(*window).trafficView());
        return said.size() >= 2 && said[1] == "closed by the peer";
    })) << partsOf(*window).trafficView()->text();
    partsOf(*window).reconnectAutomaticallyAction()->trigger();
    partsOf(*window).disconnectButton()->click();
}

// Once both sides have shut down their sending sides the connection is over, whichever went
// first: the peer's FIN after this end's, or this end's after the peer's.
TEST_F(ServerWindowTest, BothSidesFinishedSendingEndTheConnection) {
    stayOpen(*window);
    for (const bool peerFirst : {false, true}) {
        SCOPED_TRACE(peerFirst);
        partsOf(*window).clearWindowAction()->trigger();
        auto peer = connectPeerKeepingEvents();
        peerSends(*peer, "request");
        // A Qt peer that has read this end's FIN has closed by itself: its FIN is out already.
        const auto peerShutsDown = [&] {
            if (peer->socketDescriptor() != -1)
                ::shutdown(static_cast<int>(peer->socketDescriptor()), SHUT_WR);
        };
        if (peerFirst) {
            peerShutsDown();
            ASSERT_TRUE(waitUntil([&] { return events(*partsOf(*window).trafficView()).size() == 2; }));
        }
        QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        if (!peerFirst) {
            ASSERT_TRUE(waitUntil([&] { return events(*partsOf(*window).trafficView()).size() == 2; }));
            peerShutsDown();
        }
        ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); })) << partsOf(*window).trafficView()->text();
        std::vector<std::string> said = events(*partsOf(*window).trafficView());
        said.erase(said.begin());
        const std::vector<std::string> expected =
            peerFirst ? std::vector<std::string>{"the peer closed its sending side", "sending side closed",
                                                 "closed by the peer"}
                      : std::vector<std::string>{"sending side closed", "closed by the peer"};
        EXPECT_EQ(said, expected);
    }
}

// The program under test exits, and connects again at once: its FIN left the connection open,
// and the new client takes its place, both connections kept.
TEST_F(ServerWindowTest, ANewClientTakesThePlaceOfAPeerThatFinishedSending) {
    stayOpen(*window);
    auto first = connectPeerKeepingEvents();
    peerSends(*first, "last words\n");
    first->close();
    ASSERT_TRUE(waitUntil([&] { return events(*partsOf(*window).trafficView()).size() == 2; }));
    auto second = std::make_unique<QTcpSocket>();
    second->connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] { return events(*partsOf(*window).trafficView()).size() == 4; }))
        << partsOf(*window).trafficView()->text();
    peerSends(*second, "started again\n");
    const std::vector<std::string> said = events(*partsOf(*window).trafficView());
    EXPECT_EQ(said[1], "the peer closed its sending side");
    EXPECT_EQ(said[2], "closed: a new client came after the peer had finished sending");
    EXPECT_TRUE(said[3].starts_with("connected from 127.0.0.1:" + std::to_string(second->localPort())))
        << said[3];
    EXPECT_EQ(window->conversation().receivedBytes(), "last words\nstarted again\n");
    EXPECT_TRUE(lampIsGreen());
    partsOf(*window).disconnectButton()->click();
    EXPECT_TRUE(waitUntil([&] { return isListeningAgain(); }));
}

// A client that reads what the server says, and tells its own port and how that went.
constexpr const char *kTurnedAway = R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.settimeout(10)
port = s.getsockname()[1]
try:
    s.recv(16)
    print(port, "no reset")
except OSError as error:
    print(port, type(error).__name__)
)";

// A second client while one is connected (and sending) is reset, and its address is told; the
// first connection goes on.
TEST_F(ServerWindowTest, ASecondClientIsTurnedAwayByNameAndTheFirstGoesOn) {
    stayOpen(*window);
    auto first = connectPeerKeepingEvents();
    PythonPeer second(kTurnedAway, {QString::number(port)});
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.ends());
    // Its connect succeeded (the system made the connection); its first read met the reset.
    const std::string told = second.output();
    ASSERT_TRUE(told.ends_with(" ConnectionResetError\n")) << told;
    const std::string refused = "refused 127.0.0.1:" + told.substr(0, told.find(' '))
                                + ": a client is connected";
    ASSERT_TRUE(waitUntil([&] { return events(*partsOf(*window).trafficView()).size() == 2; }));
    EXPECT_EQ(events(*partsOf(*window).trafficView())[1], refused);
    peerSends(*first, "still here");
    typeAnswer(*window);
    EXPECT_EQ(peerReceives(*first, 17), "HTTP/1.0 200 OK\r\n");
    EXPECT_TRUE(lampIsGreen());
    EXPECT_EQ(window->socket().state(), quay::SocketControl::Connected);
    EXPECT_EQ(errorLogLineCount(), 0);
}

} // namespace
