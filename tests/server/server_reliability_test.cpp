// SPDX-License-Identifier: MIT
// Storms, floods and faults against the server window: it keeps working, loses no byte and its
// window tells the truth.
#include "server/server_fixture.h"
#include "support/bytes.h"
#include "support/resetting_peer.h"

#include "reference/display_text.h"
#include "support/window_parts.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <random>
#include <thread>

using quay::SocketControl;
using namespace quay::test;

namespace {

// Writes bytes through the peer's descriptor on a thread of its own, blocking while the window
// catches up, so that the test's thread only runs the window; written tells whether all went.
// Qt made the descriptor non-blocking: the writer turns that off.
enum class AfterWriting { KeepOpen, Close };
std::thread startBlockingWriter(QTcpSocket &peer, const std::string &bytes, std::atomic<bool> &written,
                                AfterWriting after) {
    const int descriptor = static_cast<int>(peer.socketDescriptor());
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return std::thread([descriptor, &bytes, &written, after] {
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            const ssize_t n = ::send(descriptor, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            offset += static_cast<std::size_t>(n);
        }
        written = offset == bytes.size();
        if (after == AfterWriting::Close)
            ::shutdown(descriptor, SHUT_WR);
    });
}

// Ends the peer's connection with a reset instead of an orderly close.
void reset(QTcpSocket &peer) {
    const linger hard{1, 0};
    ::setsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    peer.abort();
}

TEST_F(ServerWindowTest, ThousandSequentialClientsLeaveNoDescriptorBehind) {
    // One warm-up cycle opens whatever Qt keeps for the life of the process.
    connectPeer()->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }, 1000));
    const int before = openDescriptorCount();

    for (int cycle = 0; cycle < 1000; ++cycle) {
        SCOPED_TRACE(cycle);
        auto peer = connectPeer();
        const std::string bytes = "cycle " + std::to_string(cycle);
        peerSends(*peer, bytes);
        if (cycle % 2 == 0)
            peer->disconnectFromHost();
        else
            reset(*peer);
        ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }, 1000));
        ASSERT_EQ(window->conversation().receivedBytes(), bytes);
    }
    EXPECT_LE(openDescriptorCount(), before);
}

TEST_F(ServerWindowTest, FloodOf64MiBArrivesWholeWhileTheWindowStaysResponsive) {
    constexpr std::size_t kFloodSize = 64u << 20;
    const std::string sent = randomBytes(kFloodSize, 20261221);
    auto peer = connectPeer();

    // The writer runs on its own thread so that the UI thread only runs the window.
    std::atomic<bool> written{false};
    std::thread writer = startBlockingWriter(*peer, sent, written, AfterWriting::KeepOpen);

    // A user's click in the middle of the flood, once the first bytes are in: the Keys menu's
    // Escape item. A window that kept its event loop busy until the end would miss it.
    bool clickedDuringFlood = false;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        const std::size_t received = window->conversation().receivedBytes().size();
        if (!clickedDuringFlood && received > 0 && received < kFloodSize) {
            clickedDuringFlood = true;
            window->findChild<QAction *>("mnuKeysEsc")->trigger();
        }
    });
    clicker.start(10);

    const bool arrived = waitUntil([&] { return window->conversation().receivedBytes().size() >= kFloodSize; }, 240000);
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(arrived) << window->conversation().receivedBytes().size();
    EXPECT_TRUE(window->conversation().receivedBytes() == sent);
    EXPECT_TRUE(partsOf(*window).trafficView()->text() == quay::convertData(sent));
    EXPECT_TRUE(clickedDuringFlood);
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "<ESC>");
    EXPECT_EQ(window->socket().state(), SocketControl::Connected);
}

// A burst of many arrivals' worth, the peer's close right behind its last byte, and no traffic
// after it to announce what the system still holds: every byte is taken in, in order, shown and
// recorded, and only then does the window end the connection.
TEST_F(ServerWindowTest, CloseRightAfterABurstComesAfterItsLastByte) {
    constexpr std::size_t kBurstSize = 24u << 20;
    const std::string sent = randomBytes(kBurstSize, 20270102);
    auto peer = connectPeer();
    std::atomic<bool> written{false};
    std::thread writer = startBlockingWriter(*peer, sent, written, AfterWriting::Close);

    // What the window holds whenever the connection is seen to end.
    std::size_t receivedAtEnd = 0;
    QObject::connect(&window->socket(), &SocketControl::closed, window.get(),
                     [&] { receivedAtEnd = window->conversation().receivedBytes().size(); });
    const bool ended = waitUntil([&] { return isListeningAgain(); }, 240000);
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(ended) << window->conversation().receivedBytes().size();
    EXPECT_EQ(receivedAtEnd, kBurstSize) << "the end came before the last bytes were taken in";
    EXPECT_TRUE(window->conversation().receivedBytes() == sent);
    EXPECT_TRUE(withoutEventLines(partsOf(*window).trafficView()->text()) == quay::convertData(sent));

    // The arrivals cover the bytes one after the other, each stamped no earlier than the last;
    // the peer's close comes after them.
    std::uint64_t recordedEnd = 0;
    std::int64_t lastTime = 0;
    std::optional<quay::SessionRecord::Entry> last;
    for (const quay::SessionRecord::Entry &entry : window->conversation().record().entries()) {
        last = entry;
        if (entry.direction() == quay::SessionRecord::Direction::Event)
            continue;
        ASSERT_EQ(entry.direction(), quay::SessionRecord::Direction::Received);
        ASSERT_EQ(entry.offset, recordedEnd);
        ASSERT_GT(entry.length, 0u);
        ASSERT_GE(entry.timeMicros, lastTime);
        recordedEnd += entry.length;
        lastTime = entry.timeMicros;
    }
    EXPECT_EQ(recordedEnd, kBurstSize);
    ASSERT_TRUE(last && last->direction() == quay::SessionRecord::Direction::Event);
    EXPECT_EQ(window->conversation().record().event(*last).kind, quay::ConnectionEvent::Kind::PeerClosed);
}

TEST_F(ServerWindowTest, PeerThatHalfClosesEndsTheConnectionAfterItsLastByte) {
    auto peer = connectPeer();
    peer->write("last words");
    peer->flush();
    ::shutdown(static_cast<int>(peer->socketDescriptor()), SHUT_WR);
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), "last words");
    EXPECT_EQ(errorLogLineCount(), 0);
    connectPeer();
}

TEST_F(ServerWindowTest, PeerThatResetsMidStreamKeepsWhatArrived) {
    auto peer = connectPeer();
    peerSends(*peer, std::string(100000, 'x'));
    reset(*peer);
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    EXPECT_EQ(window->conversation().receivedBytes(), std::string(100000, 'x'));
    connectPeer();
}

// A client that sends 100,000 bytes and resets at once (SO_LINGER 0), before the window has even
// taken its connection or while it holds it: every byte is kept and shown, then the window
// listens again.
TEST_F(ServerWindowTest, KeepsEveryByteThatArrivedBeforeAReset) {
    keepNoEarlierConnections(); // each round starts afresh
    const std::string bytes = printableNumbered(100'000);
    for (const bool beforeTheWindowLooks : {true, false}) {
        SCOPED_TRACE(beforeTheWindowLooks ? "reset before the window looked" : "reset once connected");
        ResettingPeer peer;
        ASSERT_TRUE(peer.connect(port));
        if (!beforeTheWindowLooks) {
            ASSERT_TRUE(waitUntil([&] {
                return window->socket().state() == SocketControl::Connected && lampIsGreen();
            }));
        }
        ASSERT_TRUE(peer.sendThenReset(bytes));
        const quay::ByteStore &received = window->conversation().receivedStore();
        ASSERT_TRUE(waitUntil([&] { return received.size() >= bytes.size() && isListeningAgain(); }))
            << received.size() << " bytes kept";
        EXPECT_EQ(received, bytes);
        EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), bytes);
    }
    EXPECT_EQ(errorLogLineCount(), 0);
    connectPeer();
}

TEST_F(ServerWindowTest, ALogThatCannotBeWrittenChangesNothingElse) {
    ASSERT_TRUE(QDir().mkdir("R58ERROR.LOG"));
    partsOf(*window).sendLine()->setEditText("nobody listens");
    window->send(); // fails: no client; the log line cannot be written
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), "nobody listens");
    auto peer = connectPeer();
    peerSends(*peer, "still fine");
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "still fine");
}

} // namespace
