// SPDX-License-Identifier: MIT
// Each connection event is a line of its own in the view, in the marker colour, and an entry of
// the record in its place among the bytes; with Keep Earlier Connections each new connection or
// failed attempt starts a section after its line, without it the window starts empty. The
// capture of several connections holds a stream for each, ended as it ended.
#include "client/client_fixture.h"
#include "connections/connection_peers.h"
#include "core/session_record.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/ports.h"
#include "tools/file_dialogs.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/socket.h>

using quay::ConnectionEvent;
using quay::SessionRecord;
using namespace quay::test;

namespace {

constexpr QRgb kMarker = quay::MainWindow::kMarkerColor;

// What the view says, a line at a time: an event line's words, other lines in brackets.
std::vector<std::string> said(const quay::TrafficView &view) {
    std::vector<std::string> lines;
    for (const std::string &line : linesOf(view.text()))
        lines.push_back(eventSaid(line));
    return lines;
}

// Every event line is in the marker colour, whole, and the lines' times never go back.
void expectEventLinesMarked(const quay::TrafficView &view) {
    const std::string text = view.text();
    std::string lastTime;
    std::int64_t start = 0;
    for (const std::string &line : linesOf(text)) {
        if (isEventLine(line)) {
            const auto runs = view.colorRuns(start, static_cast<std::int64_t>(line.size()));
            ASSERT_EQ(runs.size(), 1u) << line;
            EXPECT_EQ(runs.front().color, kMarker) << line;
            const std::string time = line.substr(4, 15);
            EXPECT_GE(time, lastTime) << line;
            lastTime = time;
        }
        start += static_cast<std::int64_t>(line.size()) + 2;
    }
}

// The record's entries, in order: 'E' for an event, '<' for an arrival, '>' for a send; their
// times never go back.
std::string entryKinds(const SessionRecord &record) {
    std::string kinds;
    std::int64_t last = 0;
    for (const SessionRecord::Entry &entry : record.entries()) {
        EXPECT_GE(entry.timeMicros, last);
        last = entry.timeMicros;
        switch (entry.direction()) {
        case SessionRecord::Direction::Event: kinds += 'E'; break;
        case SessionRecord::Direction::Received: kinds += '<'; break;
        case SessionRecord::Direction::Sent: kinds += '>'; break;
        }
    }
    return kinds;
}

void setKeep(QAction *keep, bool on) {
    if (keep->isChecked() != on)
        keep->trigger();
    ASSERT_EQ(keep->isChecked(), on);
}

// A tshark answer's lines.
std::vector<std::string> tsharkLines(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("tshark"), arguments);
    if (!process.waitForFinished(60000))
        return {"tshark did not finish"};
    std::vector<std::string> lines;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

bool haveTshark() { return QProcess::execute(QStringLiteral("tshark"), {QStringLiteral("-v")}) == 0; }

QString exportCapture(quay::MainWindow &window) {
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("sessions.pcapng"));
    ModalScript script;
    ShownMessage saved;
    script.then(chooseInFileDialog(path)).then(answerMessageBox(&saved));
    partsOf(window).exportCaptureAction()->trigger();
    EXPECT_TRUE(saveEnds(window, script));
    EXPECT_EQ(saved.text, QStringLiteral("Capture saved."));
    return path;
}

// How Quaystand's client goes, each with and without Keep Earlier Connections.
enum class End { PeerCloses, PeerResets, UserDisconnects };
struct ServerCase {
    const char *name;
    End end;
    const char *endSaid;
    bool keep;
};
void PrintTo(const ServerCase &c, std::ostream *out) { *out << c.name; }

class ServerEventsTest : public ServerWindowTest, public testing::WithParamInterface<ServerCase> {};

TEST_P(ServerEventsTest, EachEndIsALineAndTheNextClientASection) {
    const ServerCase &c = GetParam();
    setKeep(partsOf(*window).keepEarlierConnectionsAction(), c.keep);
    auto first = connectPeerKeepingEvents();
    const std::string firstPeer = "127.0.0.1:" + std::to_string(first->localPort());
    peerSends(*first, "one\r\n");
    switch (c.end) {
    case End::PeerCloses:
        first->disconnectFromHost();
        break;
    case End::PeerResets: {
        const linger hardClose{1, 0};
        ::setsockopt(static_cast<int>(first->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                     &hardClose, sizeof hardClose);
        first->abort();
        break;
    }
    case End::UserDisconnects:
        partsOf(*window).disconnectButton()->click();
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    auto second = connectPeerKeepingEvents();
    const std::string secondPeer = "127.0.0.1:" + std::to_string(second->localPort());
    peerSends(*second, "two");

    const std::string toPort = " to port " + std::to_string(port);
    auto *view = partsOf(*window).trafficView();
    std::vector<std::string> expected = {"connected from " + firstPeer + toPort, "[oneCHR(13)CHR(10)]",
                                         c.endSaid, "connected from " + secondPeer + toPort, "[two]"};
    if (!c.keep)
        expected.erase(expected.begin(), expected.begin() + 3);
    EXPECT_EQ(said(*view), expected);
    expectEventLinesMarked(*view);
    EXPECT_EQ(entryKinds(window->conversation().record()), c.keep ? "E<EE<" : "E<");
    // The hex dump stands for the received bytes alone.
    partsOf(*window).hexDumpAction()->trigger();
    EXPECT_NE(view->text().find(c.keep ? "|one..two|" : "|two|"), std::string::npos) << view->text();
    EXPECT_EQ(view->text().find("connected"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ServerEventsTest,
    testing::Values(ServerCase{"PeerClosesKept", End::PeerCloses, "closed by the peer", true},
                    ServerCase{"PeerResetsKept", End::PeerResets, "reset by the peer", true},
                    ServerCase{"UserDisconnectsKept", End::UserDisconnects, "closed by the user", true},
                    ServerCase{"PeerClosesNotKept", End::PeerCloses, "closed by the peer", false},
                    ServerCase{"PeerResetsNotKept", End::PeerResets, "reset by the peer", false},
                    ServerCase{"UserDisconnectsNotKept", End::UserDisconnects, "closed by the user", false}),
    [](const testing::TestParamInfo<ServerCase> &info) { return std::string(info.param.name); });

// The program under test writes its last words, crashes, and its restart connects again 50 ms
// later: with Keep Earlier Connections both connections stay, in order, each with its times.
constexpr const char *kCrashingClient = R"(
import os, socket, sys, time
port = int(sys.argv[1])
child = os.fork()
if child == 0:
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"Segmentation fault\n")
    os.kill(os.getpid(), 9)
os.waitpid(child, 0)
time.sleep(0.05)
for attempt in range(250):
    try:
        s = socket.create_connection(("127.0.0.1", port))
        break
    except ConnectionRefusedError:
        time.sleep(0.02)
s.sendall(b"started again\n")
s.settimeout(10)
while s.recv(1024):
    pass
)";

class CrashAndRestartTest : public ServerWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(CrashAndRestartTest, KeepsBothConnectionsInOrderWithTimes) {
    const bool keep = GetParam();
    setKeep(partsOf(*window).keepEarlierConnectionsAction(), keep);
    PythonPeer peer(kCrashingClient, {QString::number(port)});
    ASSERT_TRUE(peer.started());
    const std::string restarted = "started again\n";
    ASSERT_TRUE(waitUntil([&] {
        return window->conversation().receivedBytes().ends_with(restarted) && lampIsGreen();
    }, 15000));
    partsOf(*window).disconnectButton()->click();
    EXPECT_TRUE(peer.ends());

    auto *view = partsOf(*window).trafficView();
    std::vector<std::string> lines = said(*view);
    std::vector<std::string> expected = {"connected", "[Segmentation faultCHR(10)]", "closed by the peer",
                                         "connected", "[started againCHR(10)]", "closed by the user"};
    if (!keep)
        expected.erase(expected.begin(), expected.begin() + 3);
    ASSERT_EQ(lines.size(), expected.size()) << view->text();
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with(expected[i])) << lines[i];
    expectEventLinesMarked(*view);
    EXPECT_EQ(window->conversation().receivedBytes(),
              keep ? "Segmentation fault\nstarted again\n" : "started again\n");
    EXPECT_EQ(entryKinds(window->conversation().record()), keep ? "E<EE<E" : "E<E");

    // Shown anew with the times, the events stand where they were, each once.
    const std::string before = view->text();
    partsOf(*window).showTimesAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !window->reRendering(); }));
    std::vector<std::string> eventsBefore, eventsAfter;
    for (const std::string &line : linesOf(before))
        if (isEventLine(line))
            eventsBefore.push_back(line);
    for (const std::string &line : linesOf(view->text()))
        if (isEventLine(line))
            eventsAfter.push_back(line);
    EXPECT_EQ(eventsAfter, eventsBefore);

    if (!keep || !haveTshark())
        return;
    // One file, a stream for each connection, each ended as it ended: the first by both FINs
    // (the peer's first), the second by this end's, when the user disconnected.
    const QString capture = exportCapture(*window);
    const auto streams = tsharkLines({QStringLiteral("-r"), capture, QStringLiteral("-Y"),
                                      QStringLiteral("tcp.flags.syn==1 && tcp.flags.ack==0"),
                                      QStringLiteral("-T"), QStringLiteral("fields"),
                                      QStringLiteral("-e"), QStringLiteral("tcp.stream")});
    EXPECT_EQ(streams, (std::vector<std::string>{"0", "1"}));
    const auto fins = tsharkLines({QStringLiteral("-r"), capture, QStringLiteral("-Y"),
                                   QStringLiteral("tcp.flags.fin==1"), QStringLiteral("-T"),
                                   QStringLiteral("fields"), QStringLiteral("-e"),
                                   QStringLiteral("tcp.stream"), QStringLiteral("-e"),
                                   QStringLiteral("tcp.srcport")});
    const std::string server = "\t" + std::to_string(port);
    ASSERT_EQ(fins.size(), 3u);
    EXPECT_TRUE(fins[0].starts_with("0\t") && !fins[0].ends_with(server)) << fins[0];
    EXPECT_EQ(fins[1], "0" + server);
    EXPECT_EQ(fins[2], "1" + server);
}

INSTANTIATE_TEST_SUITE_P(Keep, CrashAndRestartTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "KeepEarlierConnections" : "EachConnectionAlone");
                         });

// Quaydial: a refused attempt, a connection, the server's reset; with Keep Earlier Connections
// the failed attempt stays before the connection's section.
class ClientEventsTest : public ClientWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(ClientEventsTest, AFailedAttemptAndAResetAreLinesOfTheirOwn) {
    const bool keep = GetParam();
    setKeep(partsOf(*window).keepEarlierConnectionsAction(), keep);
    window->setWatchdogInterval(kQuickTicks);
    const ClosedPort nobodyListens;
    clickConnect(QStringLiteral("127.0.0.1"), QString::number(nobodyListens.port()));
    ASSERT_TRUE(waitUntil([&] { return isIdle(); }));

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = connectKeepingEvents(server);
    ASSERT_NE(peer, nullptr);
    const std::string local = std::to_string(window->socket().localPort());
    peerSends(*peer, "hi");
    const linger hardClose{1, 0};
    ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hardClose,
                 sizeof hardClose);
    peer->abort();
    ASSERT_TRUE(waitUntil([&] { return isIdle(); }));

    std::vector<std::string> expected = {
        "attempt failed: 127.0.0.1 refused the connection on port " + std::to_string(nobodyListens.port())
            + ": nothing listens there.",
        "connected to 127.0.0.1:" + std::to_string(server.serverPort()) + " from port " + local,
        "[hi]", "reset by the peer"};
    if (!keep)
        expected.erase(expected.begin());
    auto *view = partsOf(*window).trafficView();
    EXPECT_EQ(said(*view), expected);
    expectEventLinesMarked(*view);
    EXPECT_EQ(entryKinds(window->conversation().record()), keep ? "EE<E" : "E<E");
}

INSTANTIATE_TEST_SUITE_P(Keep, ClientEventsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "KeepEarlierConnections" : "EachConnectionAlone");
                         });

// Clear Window empties every section; the next connection's line then stands alone.
TEST_F(ServerWindowTest, ClearWindowEmptiesEverySection) {
    auto first = connectPeerKeepingEvents();
    peerSends(*first, "one");
    first->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    partsOf(*window).clearWindowAction()->trigger();
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "");
    EXPECT_TRUE(window->conversation().record().empty());
    auto second = connectPeerKeepingEvents();
    EXPECT_EQ(said(*partsOf(*window).trafficView()).size(), 1u);
}

// The menu's items are reached by the keyboard and named by their captions.
TEST_F(ServerWindowTest, ConnectionMenuIsReachedByKeysAndNamed) {
    ASSERT_TRUE(activateAndWait(window.get()));
    QMenu *menu = partsOf(*window).connectionMenu();
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 2000));
    QTest::keyClick(menu, Qt::Key_K); // Keep Earlier Connections, by its access letter
    EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 2000));
    EXPECT_FALSE(partsOf(*window).keepEarlierConnectionsAction()->isChecked());
    for (QAction *action : menu->actions()) {
        EXPECT_TRUE(action->text().contains(u'&')) << action->text().toStdString();
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(item, nullptr);
        bool named = false;
        for (int i = 0; i < item->childCount(); ++i)
            named = named || item->child(i)->text(QAccessible::Name) == QString(action->text()).remove(u'&');
        EXPECT_TRUE(named) << action->text().toStdString();
    }
}

} // namespace
