// SPDX-License-Identifier: MIT
// The windows with a screen reader listening on the real accessibility bus: a private D-Bus
// session, the at-spi bus launcher and registry, accessibility turned on, and the tests' screen
// reader (support/screen_reader.cpp) registered for text changes and asking back after each.
// Without a listener Qt builds no announcements, and the faults hiding there stay hidden.
#include "client/client_window.h"
#include "server/server_fixture.h"
#include "support/event_lines.h"
#include "support/accessibility_bus.h"
#include "support/window_parts.h"
#include "view/traffic_view.h"
#include "view/traffic_view_accessible.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <cctype>
#include <map>
#include <memory>
#include <string>

using namespace quay::test;

namespace {

constexpr int kRounds = 10;

// A line of about 4 KB, numbered, as a chatty peer sends them.
std::string numberedLine(int number) {
    std::string line = "line " + std::to_string(number) + ' ';
    line.append(4096 - line.size() - 2, 'x');
    return line + "\r\n";
}

// A peer that sends a numbered line every millisecond while it runs.
class Drip {
public:
    explicit Drip(QTcpSocket &peer) {
        QObject::connect(&timer_, &QTimer::timeout, &peer, [this, &peer] {
            if (peer.bytesToWrite() < 64 * 1024)
                peer.write(QByteArray::fromStdString(numberedLine(sent_++)));
        });
        timer_.start(1);
    }
    int sent() const { return sent_; }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
    int sent_ = 0;
};

// What the view shows of bytes that are all printable but for each line's CR LF.
std::string shownLines(const std::string &bytes) {
    std::string shown;
    for (char c : bytes) {
        if (c == '\r')
            shown += "CHR(13)";
        else if (c == '\n')
            shown += "CHR(10)\r\n";
        else
            shown += c;
    }
    return shown;
}

// The screen reader's insertions as (position, length), in order.
std::vector<std::pair<int, int>> insertions(ScreenReader &reader) {
    std::vector<std::pair<int, int>> found;
    for (const QString &line : reader.linesStartingWith(QStringLiteral("text-changed insert "))) {
        const QStringList words = line.split(QLatin1Char(' '));
        found.emplace_back(words.value(2).toInt(), words.value(3).toInt());
    }
    return found;
}

// An announcement of text inserted in the view: where the event says it stands, how long, and
// what it carried.
struct Announcement {
    int position;
    int length;
    std::string text;
};

std::vector<Announcement> announcements(ScreenReader &reader) {
    std::vector<Announcement> found;
    const QStringList lines = reader.lines();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith(QStringLiteral("text-changed insert ")))
            continue;
        const QStringList words = lines[i].split(QLatin1Char(' '));
        if (words.mid(5).join(u' ') != QLatin1String("Received data"))
            continue;
        const QString carried = lines[i + 1].section(QLatin1Char(' '), 1);
        found.push_back({words.value(2).toInt(), words.value(3).toInt(),
                         QByteArray::fromPercentEncoding(carried.toLatin1()).toStdString()});
    }
    return found;
}

class ServerWithScreenReader : public ServerWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(reader.start()) << reader.error().toStdString();
        ServerWindowTest::SetUp();
    }

    // The reader has been told of the newest text and has asked about it since.
    bool readerHasCaughtUp() {
        const auto inserted = insertions(reader);
        const std::int64_t shown = partsOf(*window).trafficView()->length();
        return !inserted.empty() && inserted.back().first + inserted.back().second == shown
            && reader.lines().last().startsWith(QStringLiteral("read "));
    }

    void expectReaderWell() {
        EXPECT_TRUE(reader.running());
        EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
    }

    ScreenReader reader;
};

// Clear Window gives back the bytes the view was made of: nothing may read them afterwards,
// neither the view's announcement of the text it lost nor the reader asking back.
TEST_F(ServerWithScreenReader, ClearWindowDuringADripEveryTime) {
    auto peer = connectPeer();
    Drip drip(*peer);
    auto *view = partsOf(*window).trafficView();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::int64_t before = view->length();
        ASSERT_TRUE(waitUntil([&] { return view->length() > before + 64 * 1024; }, 20000));
        partsOf(*window).clearWindowAction()->trigger();
        EXPECT_EQ(view->length(), 0);
        EXPECT_TRUE(window->conversation().receivedBytes().empty());
    }
    // Announcements are coalesced: the reader catches up with the text once the peer pauses,
    // after a last line that surely comes after the last clear.
    drip.stop();
    peer->write(QByteArray::fromStdString(numberedLine(drip.sent())));
    ASSERT_TRUE(waitUntil([&] { return view->length() > 0 && readerHasCaughtUp(); }, 20000));
    EXPECT_EQ(view->text(), shownLines(std::string(window->conversation().receivedBytes())));
    expectReaderWell();
}

// Each new client starts with a cleared window, after a session that filled it.
TEST_F(ServerWithScreenReader, NextClientConnectsEveryTime) {
    keepNoEarlierConnections();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto peer = connectPeer();
        EXPECT_TRUE(window->conversation().receivedBytes().empty());
        std::string session;
        for (int line = 0; line < 256; ++line)
            session += numberedLine(line);
        peerSends(*peer, session);
        ASSERT_TRUE(waitUntil([&] { return readerHasCaughtUp(); }, 20000));
        peer->disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
        EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), shownLines(session));
    }
    expectReaderWell();
}

// Quaydial clears its window at each Connect, while its server is still sending.
TEST(ClientWithScreenReader, DisconnectThenConnectEveryTime) {
    ScreenReader reader;
    ASSERT_TRUE(reader.start()) << reader.error().toStdString();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<Drip>> drips;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *peer = server.nextPendingConnection())
            drips.push_back(std::make_unique<Drip>(*peer));
    });
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    partsOf(window).hostBox()->setText(QStringLiteral("127.0.0.1"));
    partsOf(window).portBox()->setText(QString::number(server.serverPort()));
    partsOf(window).keepEarlierConnectionsAction()->trigger(); // each Connect empties the view
    ASSERT_FALSE(partsOf(window).keepEarlierConnectionsAction()->isChecked());

    // A second click within the double-click time counts as part of the first: wait it out.
    QElapsedTimer sinceClick;
    auto click = [&](QPushButton *button) {
        waitUntil([&] { return !sinceClick.isValid() || sinceClick.elapsed() > QApplication::doubleClickInterval(); });
        button->click();
        sinceClick.start();
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        click(partsOf(window).connectButton());
        ASSERT_TRUE(waitUntil([&] {
            return window.socket().state() == quay::SocketControl::Connected
                && partsOf(window).trafficView()->length() > 64 * 1024;
        }, 20000));
        EXPECT_TRUE(window.conversation().receivedBytes().starts_with("line 0 ")) << "the view was not cleared at Connect";
        click(partsOf(window).disconnectButton());
        ASSERT_TRUE(waitUntil([&] { return partsOf(window).connectButton()->isVisible(); }));
        EXPECT_EQ(withoutEventLines(partsOf(window).trafficView()->text()),
                  shownLines(std::string(window.conversation().receivedBytes())));
    }
    EXPECT_TRUE(reader.running());
    EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
}

// A marker is told from the text around it on the bus: by its colour, and as a word of its own.
TEST_F(ServerWithScreenReader, MarkersHaveTheirColourAndTheirOwnWords) {
    auto peer = connectPeer();
    peerSends(*peer, "Hi\r\nok");
    ASSERT_TRUE(waitUntil([&] { return readerHasCaughtUp(); }));
    // "HiCHR(13)CHR(10)" CR LF "ok"
    struct Case {
        const char *ask;
        const char *answer;
    };
    const Case cases[] = {
        {"attributes 0", "0 2 fg-color=224,224,224;"},
        {"attributes 9", "2 16 fg-color=128,128,128;"},
        {"attributes 18", "16 20 fg-color=224,224,224;"},
        {"word 0", "0 2 Hi"},
        {"word 2", "2 9 CHR(13)"},
        {"word 9", "9 16 CHR(10)"},
        {"word 18", "18 20 ok"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reader.ask(QString::fromLatin1(c.ask)), QString::fromLatin1(c.answer)) << c.ask;
    expectReaderWell();
}

// Where an announcement that cannot carry all the new text begins: where a line begins, or where
// a marker or a word begins or ends in a line longer than the announcement.
enum class Boundary { LineStart, MarkerEdge, WordEdge };

struct BurstCase {
    const char *name;
    std::string bytes;
    Boundary boundary;
};

std::string repeated(const std::string &text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

bool isAt(Boundary boundary, const quay::TrafficView &view, std::int64_t position) {
    switch (boundary) {
    case Boundary::LineStart:
        return view.lineStart(view.lineAt(position)) == position;
    case Boundary::MarkerEdge:
        for (const auto &marker : view.markers(position - 16, 32)) {
            if (marker.start == position || marker.start + marker.length == position)
                return true;
        }
        return false;
    case Boundary::WordEdge: {
        const std::string around = view.textRange(position - 1, 2);
        return around.size() == 2 && std::isalnum(static_cast<unsigned char>(around[0]))
            != std::isalnum(static_cast<unsigned char>(around[1]));
    }
    }
    return false;
}

// A burst too long to be read out is announced from a line start, or within one long line from
// the edge of a marker or a word, never from the middle of one; and every announcement's offset
// and length are those of the text it carries.
TEST_F(ServerWithScreenReader, AnAnnouncementBeginsAtABoundaryAndSaysWhereItsTextStands) {
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + ": the quick brown fox\r\n";
    const BurstCase cases[] = {
        {"lines", lines, Boundary::LineStart},
        {"a line of bytes", repeated(std::string("ab\x01", 3), 2000), Boundary::MarkerEdge},
        {"a line of words", repeated("word ", 2000), Boundary::WordEdge},
    };
    // The connection's event line is heard first, by itself.
    auto peer = connectPeerKeepingEvents();
    auto *view = partsOf(*window).trafficView();
    ASSERT_TRUE(waitUntil([&] { return readerHasCaughtUp(); }));
    std::size_t told = announcements(reader).size(); // announcements heard before the cases
    for (const BurstCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = view->length();
        peerSends(*peer, c.bytes);
        ASSERT_GT(view->length() - before, 2 * quay::kMaxAnnouncedCharacters);
        ASSERT_TRUE(waitUntil([&] { return readerHasCaughtUp(); }));
        const auto heard = announcements(reader);
        std::int64_t toldTo = before; // where the text told so far ends
        int cuts = 0;
        for (std::size_t i = told; i < heard.size(); ++i) {
            const Announcement &a = heard[i];
            EXPECT_EQ(static_cast<std::size_t>(a.length), a.text.size());
            EXPECT_EQ(view->textRange(a.position, a.length), a.text) << "at " << a.position;
            EXPECT_LE(a.length, quay::kMaxAnnouncedCharacters);
            EXPECT_GE(a.position, toldTo);
            if (a.position > toldTo) {
                ++cuts;
                EXPECT_TRUE(isAt(c.boundary, *view, a.position)) << "at " << a.position;
            }
            toldTo = a.position + a.length;
        }
        EXPECT_GT(cuts, 0);
        EXPECT_EQ(toldTo, view->length());
        told = heard.size();
    }
    expectReaderWell();
}

// A flood is announced a few times a second in short events that end with the newest text.
TEST_F(ServerWithScreenReader, AFloodIsAnnouncedInFewShortEvents) {
    auto peer = connectPeer();
    std::string flood;
    for (int line = 0; line < 1024; ++line)
        flood += numberedLine(line);
    QElapsedTimer clock;
    clock.start();
    for (std::size_t at = 0; at < flood.size(); at += 16 * 1024) {
        peer->write(flood.data() + at, 16 * 1024);
        waitUntil([&] { return peer->bytesToWrite() == 0; });
    }
    ASSERT_TRUE(waitUntil([&] { return window->conversation().receivedBytes().size() == flood.size(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return readerHasCaughtUp(); }));
    const qint64 seconds = clock.elapsed() / 1000 + 1;
    const auto inserted = insertions(reader);
    EXPECT_LE(static_cast<qint64>(inserted.size()), 5 * seconds + 1);
    for (const auto &[position, length] : inserted)
        EXPECT_LE(length, quay::kMaxAnnouncedCharacters);
    expectReaderWell();
}

} // namespace
