// SPDX-License-Identifier: MIT
#include "network/socket_control.h"

#include "core/failure.h"
#include "support/ports.h"
#include "support/resetting_peer.h"
#include "support/wait.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quay {
namespace {

using test::ClosedPort;
using test::waitUntil;

// The first byte is zero and half of the values are above 127, so a path that treated the data as
// C strings or as text would cut or change it.
std::string allByteValues() {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Within a block of 256 bytes every value occurs once, because 7 shares no factor with 256, and
// each further block is shifted by one: byte 0 is 0, byte 1 is 7, byte 255 is 249 and byte 256 is
// 1. A lost, doubled or swapped block therefore shows in a comparison. The pattern repeats after
// 65,536 bytes.
std::string patternBytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((i * 7 + i / 256) % 256));
    return bytes;
}

// The length is passed explicitly because the data may hold zero bytes; built from the pointer
// alone, the array would end at the first one.
QByteArray bytesOf(const std::string &text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Counts what Linux lists for this process under /proc. The result is meant for comparison with an
// earlier count taken the same way, not as an exact total.
int openDescriptorCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size());
}

// A plain Qt socket on the other end of the connection.
struct Peer {
    QTcpSocket socket;
    QByteArray received;
    // Stays true once set. waitGone() succeeds both for a refused attempt and for a connection
    // that was made and then ended, and this flag tells the two apart.
    bool everConnected = false;

    explicit Peer(quint16 port) {
        // The handlers are attached before connectToHost() so that no signal of the attempt is
        // missed. They capture this, which holds because the socket is a member and cannot be
        // copied, so neither can the struct.
        QObject::connect(&socket, &QTcpSocket::connected, [this] { everConnected = true; });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Tells about this end alone: the system completes the connection as soon as it is queued at
    // the listener, so the server may not have taken it yet. Tests that need both ends wait for
    // the server too.
    bool waitConnected() {
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    bool waitGone() {
        return waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    // Ends the connection with a reset instead of the orderly close.
    void reset() {
        // Lingering switched on with a time of 0 makes the system discard unsent data and send a
        // reset when the descriptor is closed. It has to be set before abort(), which closes the
        // descriptor.
        const linger hardClose{1, 0};
        setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hardClose,
                   sizeof hardClose);
        socket.abort();
    }
};

// A blocking system socket, for clients that must be queued before the event loop runs.
struct RawPeer {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    bool connected = false;

    // Blocks until the system has queued the connection, without any turn of the event loop.
    // Several of these can therefore be waiting before the server's notifier runs, which a Qt
    // socket could not arrange. A failure is left in connected for the test to check.
    explicit RawPeer(quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(fd); }
    // The destructor closes the descriptor, so a copy would close the same number a second time,
    // perhaps after the system had given it to another socket.
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    // The port the system picked for this end; compared with the server's remotePort(), it shows
    // which of several queued clients was taken.
    int localPort() const {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
        return ntohs(address.sin_port);
    }
    // The other end has closed or reset the connection.
    bool ended() const {
        char byte = 0;
        // A result of 0 is an orderly close, and an error other than "nothing there yet" is a
        // reset. If data is waiting, one byte of it is taken and the answer is false, so this
        // suits connections on which the server sends nothing.
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
};

// The socket as the server window uses it: on a connection request it stops listening and
// accepts on the same object; it fetches every arrival unless it is busy; when asked, it listens
// again on the same port once the peer leaves.
class ServerSocketTest : public testing::Test {
protected:
    void SetUp() override {
        // The switches are read when the event comes, not when the handler is attached, so a test
        // can change its server's behaviour between two connections.
        QObject::connect(&server_, &SocketControl::connectionRequest, &server_, [this](qintptr id) {
            ++requests_;
            switch (requestAction_) {
            case RequestAction::Accept:
                // The listener is given up first because the same object then becomes the
                // connection. This is also why a further client is refused from here on.
                server_.close();
                server_.accept(id);
                break;
            case RequestAction::Ignore:
                break;
            case RequestAction::ListenAgain: // as after a failed accept
                server_.close();
                server_.listen();
                break;
            }
        });
        QObject::connect(&server_, &SocketControl::dataArrival, &server_, [this] {
            events_.push_back("data");
            // Returning without a fetch leaves the bytes in the socket, which has to announce them
            // again by itself. The event is already in events_ at this point, so refused arrivals
            // appear there as "data" too.
            if (busy_) {
                ++refused_;
                return;
            }
            if (!readThrough_) {
                received_ += server_.getData();
                return;
            }
            // The buffer is sized by what is waiting now, and readThrough() returns how much it
            // really filled; the resize cuts off the unused zero bytes, which would otherwise
            // count as received.
            std::string chunk(static_cast<std::size_t>(server_.bytesWaiting()), '\0');
            chunk.resize(server_.readThrough(chunk.data(), chunk.size()));
            largestFetch_ = std::max(largestFetch_, chunk.size());
            received_ += chunk;
        });
        QObject::connect(&server_, &SocketControl::closed, &server_, [this] {
            events_.push_back("closed");
            ++closedEvents_;
            // Read before the close and the new listen below, since a new start clears the flag.
            resetAtClose_ = server_.connectionWasReset();
            if (listenAgainOnClose_) {
                server_.close();
                server_.listen();
            }
        });
        server_.setListenAddress(QHostAddress::LocalHost);
        // Port 0 lets the system choose, so tests running side by side do not collide. The chosen
        // number is known only after listen(), hence the order of the next lines; later listens on
        // this object are expected to keep it.
        server_.setLocalPort(0);
        server_.listen();
        port_ = static_cast<quint16>(server_.localPort());
    }

    bool waitServerConnected() {
        return waitUntil([this] { return server_.state() == SocketControl::Connected; });
    }

    SocketControl server_;
    quint16 port_ = 0;
    enum class RequestAction { Accept, Ignore, ListenAgain };
    RequestAction requestAction_ = RequestAction::Accept;
    bool busy_ = false;
    bool listenAgainOnClose_ = false;
    bool readThrough_ = false; // fetch with readThrough, as the windows do, instead of getData
    // Size of the biggest single readThrough() fetch. Being larger than the read buffer proves
    // that the fetch reached past that buffer.
    std::size_t largestFetch_ = 0;
    int requests_ = 0;
    int refused_ = 0;
    int closedEvents_ = 0;
    bool resetAtClose_ = false; // the connection that closed last was reset
    std::string received_;
    std::vector<std::string> events_;
};

TEST_F(ServerSocketTest, ListensOnAPortTheSystemPicks) {
    EXPECT_NE(port_, 0);
    EXPECT_EQ(server_.state(), SocketControl::Listening);
    EXPECT_NE(server_.socketHandle(), -1);
    EXPECT_EQ(server_.remoteHostIP(), "");
    EXPECT_EQ(server_.remotePort(), 0);
    EXPECT_FALSE(QHostAddress(server_.localIP()).isNull());
    EXPECT_EQ(server_.localHostName(), QHostInfo::localHostName());
}

TEST_F(ServerSocketTest, AcceptsOnTheSameObjectAndCarriesEveryByteValueBothWays) {
    Peer peer(port_);
    ASSERT_TRUE(waitServerConnected());
    ASSERT_TRUE(peer.waitConnected());

    // The peer reached the dual-stack listener over IPv4; its address reads as plain IPv4.
    EXPECT_EQ(server_.remoteHostIP(), "127.0.0.1");
    EXPECT_EQ(server_.remoteHost(), "127.0.0.1");
    EXPECT_EQ(server_.remotePort(), peer.socket.localPort());
    EXPECT_EQ(server_.localIP(), "127.0.0.1");
    EXPECT_EQ(server_.localPort(), port_);
    EXPECT_NE(server_.socketHandle(), -1);

    // All values twice, 512 bytes, so the step from 255 back to 0 is covered as well. The waits
    // below stop at "at least" this many bytes and the comparison is exact, so surplus bytes that
    // came along fail the test.
    const std::string bytes = allByteValues() + allByteValues();
    peer.socket.write(bytesOf(bytes));
    ASSERT_TRUE(waitUntil([&] { return received_.size() >= bytes.size(); }));
    EXPECT_EQ(received_, bytes);

    server_.sendData(bytes);
    ASSERT_TRUE(waitUntil([&] { return peer.received.size() >= qsizetype(bytes.size()); }));
    EXPECT_EQ(peer.received, bytesOf(bytes));

    // Our own close takes effect at once: state, handle and remote address are checked without a
    // turn of the event loop. The wait for the peer then keeps the loop turning before the count
    // of close events is checked.
    server_.close();
    EXPECT_EQ(server_.state(), SocketControl::Closed);
    EXPECT_EQ(server_.socketHandle(), -1);
    EXPECT_EQ(server_.remoteHostIP(), "");
    EXPECT_EQ(server_.remotePort(), 0);
    EXPECT_TRUE(peer.waitGone());
    EXPECT_EQ(closedEvents_, 0) << "our own close raises no close event";
}

TEST_F(ServerSocketTest, EmptySendPutsNothingOnTheWire) {
    Peer peer(port_);
    ASSERT_TRUE(waitServerConnected());
    // An empty send cannot be observed directly, so the "x" after it serves as a marker: TCP keeps
    // the order, and anything the empty send had produced would stand in front of it.
    server_.sendData("");
    server_.sendData("x");
    ASSERT_TRUE(waitUntil([&] { return !peer.received.isEmpty(); }));
    EXPECT_EQ(peer.received, "x");
}

TEST_F(ServerSocketTest, RefusesASecondClientWhileOneIsConnected) {
    Peer first(port_);
    ASSERT_TRUE(waitServerConnected());

    // The handler closed the listener before it accepted the first client, so the system itself
    // turns this one away. Had it merely been queued and dropped later, everConnected would be
    // true.
    Peer second(port_);
    ASSERT_TRUE(second.waitGone());
    EXPECT_FALSE(second.everConnected);
    EXPECT_EQ(second.socket.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(server_.state(), SocketControl::Connected);
    EXPECT_EQ(server_.remotePort(), first.socket.localPort());
}

// Both clients wait in the system's queue when the listener reports them (a blocking connect()
// returns once the system has queued the connection); the handler closes the listener while Qt is
// still in its accept loop, so only the first one is taken and the other one is reset.
TEST_F(ServerSocketTest, ClosingTheListenerInsideTheRequestIsSafeWithMoreClientsQueued) {
    RawPeer first(port_);
    RawPeer second(port_);
    ASSERT_TRUE(first.connected && second.connected);
    ASSERT_TRUE(waitServerConnected());
    EXPECT_EQ(requests_, 1);
    EXPECT_EQ(server_.remotePort(), first.localPort());
    EXPECT_TRUE(waitUntil([&] { return second.ended(); }));

    // The exchange shows that the accepted descriptor outlived the listener it came from. TCP may
    // deliver the 10 bytes in pieces, hence the wait for the full length.
    ASSERT_EQ(::send(first.fd, "still here", 10, 0), 10);
    ASSERT_TRUE(waitUntil([&] { return received_.size() >= 10; }));
    EXPECT_EQ(received_, "still here");
}

// Listening again inside the request while more clients are queued: Qt's accept loop goes on with
// the new listener.
TEST_F(ServerSocketTest, ListeningAgainInsideTheRequestIsSafe) {
    // Neither client is accepted in this mode: the handler replaces the listener and returns, so
    // both connections must end.
    requestAction_ = RequestAction::ListenAgain;
    {
        RawPeer first(port_);
        RawPeer second(port_);
        ASSERT_TRUE(first.connected && second.connected);
        EXPECT_TRUE(waitUntil([&] { return first.ended() && second.ended(); }));
    }
    EXPECT_EQ(server_.state(), SocketControl::Listening);
    EXPECT_EQ(server_.localPort(), port_);

    // The second half proves that the replaced listener is a working one: a client on the same
    // port is accepted and its data arrives.
    requestAction_ = RequestAction::Accept;
    Peer peer(port_);
    ASSERT_TRUE(waitServerConnected());
    peer.socket.write("hello");
    ASSERT_TRUE(waitUntil([&] { return received_.size() >= 5; }));
    EXPECT_EQ(received_, "hello");
}

TEST_F(ServerSocketTest, ARequestNotAcceptedDuringItsEventIsRefused) {
    requestAction_ = RequestAction::Ignore;
    qintptr offered = -1;
    // Attached after the fixture's handler and so called after it, this only notes the identifier;
    // -1 stands for none offered yet.
    QObject::connect(&server_, &SocketControl::connectionRequest, &server_,
                     [&](qintptr id) { offered = id; });
    Peer peer(port_);
    ASSERT_TRUE(waitUntil([&] { return offered != -1; }));
    EXPECT_TRUE(peer.waitGone()) << "the peer sees its connection end";
    EXPECT_EQ(server_.state(), SocketControl::Listening);

    // Closing first rules out the listening state as the reason for the failure. What must fail is
    // the identifier itself: its connection has been ended, and the system may give the same
    // descriptor number to something unrelated.
    server_.close();
    EXPECT_THROW(server_.accept(offered), Failure);
    EXPECT_EQ(server_.state(), SocketControl::Closed);
}

// One transfer: how much is sent, how the server fetches it and how often it is busy first. The
// last member has a default, so cases that fetch with getData() leave it out.
struct ArrivalCase {
    const char *name;
    qint64 readBufferSize;  // 0: unbounded
    int refusals;           // arrival events the busy handler turns away first
    std::size_t size;
    bool readThrough = false; // fetched past the socket's buffer, straight from the system
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const ArrivalCase &c, std::ostream *out) { *out << c.name; }

class ArrivalTest : public ServerSocketTest, public testing::WithParamInterface<ArrivalCase> {};

// A refused arrival leaves its bytes unfetched; they are announced again without new traffic,
// also when Qt stopped reading because its bounded buffer is full.
TEST_P(ArrivalTest, RefusedBytesAreAnnouncedAgain) {
    const ArrivalCase &c = GetParam();
    // Set while the object is still listening, so the limit has to carry over to the connection it
    // accepts afterwards.
    server_.setReadBufferSize(c.readBufferSize);
    readThrough_ = c.readThrough;
    int refusalsLeft = c.refusals;
    busy_ = c.refusals > 0;
    // Runs after the fixture's handler for the same event, so the event that brings the count to 0
    // has itself still been refused. With 3 refusals the count goes 2, 1, 0 over three refused
    // events, and the fourth one fetches. With 0 refusals busy_ is false from the start and the
    // count is not touched.
    QObject::connect(&server_, &SocketControl::dataArrival, &server_, [&] {
        if (busy_ && --refusalsLeft <= 0)
            busy_ = false; // the handler is free from the next announcement on
    });
    Peer peer(port_);
    ASSERT_TRUE(waitServerConnected());

    const std::string bytes = patternBytes(c.size);
    peer.socket.write(bytesOf(bytes));
    ASSERT_TRUE(waitUntil([&] { return received_.size() >= bytes.size(); }));
    EXPECT_EQ(received_, bytes);
    EXPECT_EQ(refused_, c.refusals);
    EXPECT_EQ(server_.bytesAvailable(), 0);
    // With a buffer of 16 and 5,000 bytes sent, at least one fetch must bring more than 16 bytes;
    // fetches limited to the socket's buffer would stay at or below that.
    if (c.readThrough && c.readBufferSize > 0) {
        EXPECT_GT(largestFetch_, static_cast<std::size_t>(c.readBufferSize))
            << "what the system held beyond the socket's buffer came in the same fetch";
    }
}

// The peer sends and closes at once: closed() comes after the arrival that fetched the last byte,
// even when the handler was busy as the end came.
TEST_P(ArrivalTest, PeerCloseFollowsTheLastArrival) {
    const ArrivalCase &c = GetParam();
    server_.setReadBufferSize(c.readBufferSize);
    readThrough_ = c.readThrough;
    Peer peer(port_);
    ASSERT_TRUE(waitServerConnected());
    // Set before the peer writes, so the first arrival is already refused. Nothing counts down
    // here as in the test above: the handler stays busy until the test frees it.
    busy_ = c.refusals > 0;

    const std::string bytes = patternBytes(c.size);
    peer.socket.write(bytesOf(bytes));
    // Qt writes out what is still pending before it closes, so the peer's end follows all the
    // bytes and is orderly.
    peer.socket.disconnectFromHost();
    ASSERT_TRUE(peer.waitGone());
    if (busy_) {
        ASSERT_TRUE(waitUntil([&] { return refused_ >= c.refusals; }));
        // With an unbounded buffer Qt reads up to the end at once; a bounded one holds it back.
        if (c.readBufferSize == 0) {
            ASSERT_TRUE(waitUntil([&] { return server_.state() != SocketControl::Connected; }));
        }
        // The order is the point: the peer has already gone, but closed() must wait until the
        // handler has fetched the rest. A window told too early would drop the tail.
        EXPECT_EQ(closedEvents_, 0) << "bytes are still unfetched";
        busy_ = false;
    }
    ASSERT_TRUE(waitUntil([&] { return closedEvents_ > 0; }));
    EXPECT_EQ(received_, bytes);
    EXPECT_EQ(closedEvents_, 1);
    // Guards the index two lines below. Only the last two events are compared, because the number
    // of "data" events before them depends on how the bytes were split and refused.
    ASSERT_GE(events_.size(), 2u);
    EXPECT_EQ(events_.back(), "closed");
    EXPECT_EQ(events_[events_.size() - 2], "data");
    EXPECT_NE(server_.state(), SocketControl::Connected);
    EXPECT_EQ(server_.remoteHost(), "127.0.0.1") << "kept until our close";
}

// The sizes far exceed the bounded buffers: 5,000 bytes fill one of 16 more than 300 times, and 1
// << 20 bytes fill one of 4,096 exactly 256 times, so reading has to resume again and again. The
// bounded cases come once with getData() and once with readThrough().
INSTANTIATE_TEST_SUITE_P(
    SocketControl, ArrivalTest,
    testing::Values(ArrivalCase{"Unbounded", 0, 0, 1000}, ArrivalCase{"UnboundedRefused", 0, 3, 1000},
                    ArrivalCase{"SmallBuffer", 16, 0, 5000},
                    ArrivalCase{"SmallBufferRefused", 16, 3, 5000},
                    ArrivalCase{"LargeTransfer", 4096, 2, 1 << 20},
                    ArrivalCase{"SmallBufferThrough", 16, 0, 5000, true},
                    ArrivalCase{"SmallBufferRefusedThrough", 16, 3, 5000, true},
                    ArrivalCase{"LargeTransferThrough", 4096, 2, 1 << 20, true}),
    [](const testing::TestParamInfo<ArrivalCase> &info) { return std::string(info.param.name); });

// When the peer resets the connection (SO_LINGER 0) after sending, what it sent is all read and
// announced before the close, whether the reset came before the server took the connection or
// while it held it; and the end is known as a reset.
TEST_F(ServerSocketTest, KeepsWhatArrivedBeforeAReset) {
    readThrough_ = true; // as the windows fetch
    for (const bool beforeTheServerLooks : {true, false}) {
        SCOPED_TRACE(beforeTheServerLooks ? "reset before the server looked" : "reset once connected");
        // The second round needs a listener on the same port, which the close handler provides.
        // The event count is compared with its value at the start of the round because it keeps
        // growing.
        listenAgainOnClose_ = true;
        const int closedBefore = closedEvents_;
        received_.clear();
        test::ResettingPeer peer;
        ASSERT_TRUE(peer.connect(port_));
        // In the first round nothing waits between connecting and sending, so the reset is there
        // before the server's event loop gets to look at the connection.
        if (!beforeTheServerLooks) {
            ASSERT_TRUE(waitServerConnected());
        }
        const std::string bytes = patternBytes(100'000);
        ASSERT_TRUE(peer.sendThenReset(bytes));
        ASSERT_TRUE(waitUntil([&] { return closedEvents_ > closedBefore; }));
        EXPECT_EQ(received_.size(), bytes.size());
        EXPECT_EQ(received_, bytes);
        EXPECT_EQ(events_.back(), "closed");
        // Two different moments: resetAtClose_ was noted inside the close handler, while
        // connectionWasReset() is asked after that handler has listened again and so must be
        // false.
        EXPECT_TRUE(resetAtClose_);
        EXPECT_EQ(server_.state(), SocketControl::Listening) << "listening again";
        EXPECT_FALSE(server_.connectionWasReset()) << "a new start";
    }
}

TEST_F(ServerSocketTest, AHandlerFailureStaysInsideTheSocket) {
    bool thrown = false;
    // Removes the fixture's handler, which would otherwise fetch the bytes on the first event and
    // leave nothing to announce again.
    QObject::disconnect(&server_, &SocketControl::dataArrival, nullptr, nullptr);
    QObject::connect(&server_, &SocketControl::dataArrival, &server_, [&] {
        // The first event throws before fetching. The peer sends nothing more, so "abc" can arrive
        // only if the socket catches the exception and announces the bytes once more. Qt does not
        // support exceptions leaving a slot through its event loop.
        if (!thrown) {
            thrown = true;
            throw Failure("handler failed");
        }
        received_ += server_.getData();
    });
    Peer peer(port_);
    ASSERT_TRUE(waitServerConnected());
    peer.socket.write("abc");
    ASSERT_TRUE(waitUntil([&] { return received_.size() >= 3; }));
    EXPECT_TRUE(thrown);
    EXPECT_EQ(received_, "abc");
}

TEST_F(ServerSocketTest, ListensAgainOnTheSamePortAfterThePeerLeaves) {
    listenAgainOnClose_ = true;
    for (int round = 0; round < 2; ++round) {
        Peer peer(port_);
        ASSERT_TRUE(waitServerConnected());
        peer.socket.disconnectFromHost();
        // The handler raises the count before it listens again, but it runs to its end before the
        // condition is looked at, so the state can be checked right away.
        ASSERT_TRUE(waitUntil([&] { return closedEvents_ == round + 1; }));
        EXPECT_FALSE(resetAtClose_) << "an orderly close";
        EXPECT_EQ(server_.state(), SocketControl::Listening);
        EXPECT_EQ(server_.localPort(), port_);
    }
}

// Accepted, reset, declined and refused connections all give their descriptors back.
TEST_F(ServerSocketTest, DescriptorsDoNotLeakOverManyConnections) {
    listenAgainOnClose_ = true;
    // Returns false on failure because GoogleTest's ASSERT macros need a function returning void.
    // Even rounds end in an orderly close, odd ones in a reset, and every fifth round first has a
    // client declined.
    auto cycle = [&](int round) {
        const int closedBefore = closedEvents_;
        if (round % 5 == 0) {
            requestAction_ = RequestAction::Ignore;
            Peer declined(port_);
            const bool declinedGone = declined.waitGone();
            // Restored before the result is looked at, so the server accepts again even when the
            // wait has failed.
            requestAction_ = RequestAction::Accept;
            if (!declinedGone)
                return false;
        }
        Peer peer(port_);
        if (!waitServerConnected() || !peer.waitConnected())
            return false;
        Peer refused(port_);
        if (!refused.waitGone())
            return false;
        server_.sendData("x");
        // Data has crossed in both directions before the connection is ended, so both ends really
        // held it. received_ is emptied afterwards because the same condition must start out false
        // in the next round.
        peer.socket.write("y");
        if (!waitUntil([&] { return !peer.received.isEmpty() && !received_.empty(); }))
            return false;
        received_.clear();
        if (round % 2 == 0)
            peer.socket.disconnectFromHost();
        else
            peer.reset();
        // The next round connects to the same port, so this one is over only when the server
        // listens again.
        return waitUntil([&] {
            return closedEvents_ > closedBefore && server_.state() == SocketControl::Listening;
        });
    };
    ASSERT_TRUE(cycle(0)); // warm-up: Qt opens some of its own descriptors lazily
    const int baseline = openDescriptorCount();
    for (int round = 1; round <= 50; ++round)
        ASSERT_TRUE(cycle(round)) << "round " << round;
    // A descriptor lost per round would add 50, and one lost per declined client would add 10
    // (rounds 5, 10, up to 50), both well above the slack of 2. The count is polled, so
    // descriptors given back slightly later are not taken for leaks.
    constexpr int kSlack = 2;
    EXPECT_TRUE(waitUntil([&] { return openDescriptorCount() <= baseline + kSlack; }))
        << openDescriptorCount() << " open, " << baseline << " at the start";
}

TEST(SocketControl, ListeningOnAPortInUseFails) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    SocketControl control;
    control.setListenAddress(QHostAddress::LocalHost);
    control.setLocalPort(other.serverPort());
    // The other server holds the port until the test ends. After the failure the object must be
    // plainly closed, without a half-opened descriptor.
    EXPECT_THROW(control.listen(), Failure);
    EXPECT_EQ(control.state(), SocketControl::Closed);
    EXPECT_EQ(control.socketHandle(), -1);
}

TEST(SocketControl, CallsThatNeedAClosedSocketFailOtherwise) {
    SocketControl control;
    control.setListenAddress(QHostAddress::LocalHost);
    control.setLocalPort(0);
    control.listen();
    // Both calls must be refused without disturbing the listener that is running, which the state
    // check confirms.
    EXPECT_THROW(control.listen(), Failure);
    EXPECT_THROW(control.connectToHost("127.0.0.1", 80), Failure);
    EXPECT_EQ(control.state(), SocketControl::Listening);
    control.close();
    EXPECT_THROW(control.accept(12345), Failure) << "not a pending request";
}

TEST(SocketControl, LocalPortAcceptsZeroTo65535Only) {
    SocketControl control;
    control.setLocalPort(65535);
    EXPECT_EQ(control.localPort(), 65535);
    // Cut to 16 bits, 70000 would become 4464 and 65536 would become 0. For -1 the result would be
    // 65535, the value already set, so there only the exception reveals a missing check.
    for (std::int32_t bad : {70000, 65536, -1}) {
        EXPECT_THROW(control.setLocalPort(bad), Failure) << bad;
        EXPECT_EQ(control.localPort(), 65535) << "a refused port changes nothing";
    }
    control.setLocalPort(0);
    EXPECT_EQ(control.localPort(), 0);
}

TEST(SocketControl, ConnectRefusesAnInvalidPortAtOnce) {
    // Any ordered comparison with NaN is false, so a check of the form "below 1 or above 65535"
    // would let it through; the range has to be tested in a way that NaN fails.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 0.5 rounds to the even 0 and 65535.5 to 65536: both out of range.
    for (double port : {0.0, 0.5, -1.0, 65535.5, 70000.0, nan, infinity}) {
        // A fresh object per value, so a state left behind by one attempt cannot be what makes the
        // next one fail. The event loop does not turn in between: the refusal comes from the call
        // itself.
        SocketControl control;
        EXPECT_THROW(control.connectToHost("127.0.0.1", port), Failure) << port;
        EXPECT_EQ(control.state(), SocketControl::Closed) << port;
    }
}

TEST(SocketControl, ConnectRefusesAnEmptyHostName) {
    SocketControl control;
    EXPECT_THROW(control.connectToHost("", 23), Failure);
    EXPECT_EQ(control.state(), SocketControl::Closed);
}

TEST(SocketControl, SendWhileNotConnectedFails) {
    SocketControl control;
    EXPECT_THROW(control.sendData("x"), Failure);
    // On a connected socket an empty send does nothing, but without a connection it fails like any
    // other: the state is checked even when there is nothing to send.
    EXPECT_THROW(control.sendData(""), Failure);
    control.setListenAddress(QHostAddress::LocalHost);
    control.setLocalPort(0);
    control.listen();
    EXPECT_THROW(control.sendData("x"), Failure);
    EXPECT_EQ(control.getData(), "");
}

// The parameter is the host as given to connectToHost(): a numeric address, which needs no lookup,
// and a name, which passes through one.
class ClientSocketTest : public testing::TestWithParam<const char *> {};

TEST_P(ClientSocketTest, AttemptOnAClosedPortEndsInError) {
    const ClosedPort closed;
    const quint16 port = closed.port();
    SocketControl client;
    client.connectToHost(QString::fromLatin1(GetParam()), port);
    // Seeded with the state right after the call, so back() is valid in the first poll. States are
    // sampled at each poll, and a change is added when it is seen.
    std::vector<int> seen{client.state()};
    ASSERT_TRUE(waitUntil([&] {
        if (seen.back() != client.state())
            seen.push_back(client.state());
        return client.state() == SocketControl::Error;
    }));
    for (int state : seen)
        EXPECT_NE(state, SocketControl::Connected);
    EXPECT_EQ(client.remoteHost(), GetParam());
    EXPECT_THROW(client.sendData("x"), Failure);
    // A failed attempt stays in Error, with the host name kept, until it is closed explicitly.
    client.close();
    EXPECT_EQ(client.state(), SocketControl::Closed);
}

TEST_P(ClientSocketTest, ConnectsAndSeesTheServerClose) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    SocketControl client;
    std::string received;
    int closedEvents = 0;
    QObject::connect(&client, &SocketControl::dataArrival, &client,
                     [&] { received += client.getData(); });
    QObject::connect(&client, &SocketControl::closed, &client, [&] { ++closedEvents; });

    // Rounded to the nearest port, not cut down to the one below.
    client.connectToHost(QString::fromLatin1(GetParam()), listener.serverPort() - 0.4);
    const int first = client.state();
    EXPECT_TRUE(first == SocketControl::ResolvingHost || first == SocketControl::Connecting)
        << first;
    ASSERT_TRUE(waitUntil([&] { return client.state() == SocketControl::Connected; }));
    // The client can be connected while the listener has not yet reported it, since the system
    // completes the connection on its own; the two ends are waited for separately.
    ASSERT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
    // Qt makes this socket a child of the listener. Declared after the listener, the pointer is
    // destroyed first and takes the socket out of its parent, so it is deleted once.
    std::unique_ptr<QTcpSocket> accepted(listener.nextPendingConnection());
    EXPECT_EQ(client.remoteHost(), GetParam());
    EXPECT_EQ(client.remotePort(), listener.serverPort());
    EXPECT_EQ(client.localPort(), accepted->peerPort());

    client.sendData(allByteValues());
    QByteArray atServer;
    ASSERT_TRUE(waitUntil([&] {
        atServer += accepted->readAll();
        return atServer.size() >= 256;
    }));
    EXPECT_EQ(atServer, bytesOf(allByteValues()));

    accepted->write(bytesOf(allByteValues()));
    accepted->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return closedEvents > 0; }));
    // No further wait is needed for the data: closed() comes after the last arrival has been
    // fetched.
    EXPECT_EQ(received, allByteValues());
    EXPECT_NE(client.state(), SocketControl::Connected);
    EXPECT_FALSE(client.connectionWasReset()) << "an orderly close";
    // Sending fails from the peer's close on, before close() has been called on this side.
    EXPECT_THROW(client.sendData("x"), Failure);
}

// A server that takes the connection, sends and resets it: every byte it sent is announced before
// the close, the attempt counts as having reached it (not as refused), and the end as a reset.
TEST_P(ClientSocketTest, KeepsWhatArrivedBeforeAReset) {
    for (const bool beforeTheClientLooks : {true, false}) {
        SCOPED_TRACE(beforeTheClientLooks ? "reset before the client looked" : "reset once connected");
        test::ResettingPeer server;
        const quint16 port = server.listen();
        ASSERT_NE(port, 0);
        // A new client each round, so neither the state nor the reset flag can come from the round
        // before.
        SocketControl client;
        std::string received;
        std::vector<std::string> events;
        QObject::connect(&client, &SocketControl::connected, &client, [&] { events.push_back("connected"); });
        QObject::connect(&client, &SocketControl::dataArrival, &client, [&] {
            std::string chunk(static_cast<std::size_t>(client.bytesWaiting()), '\0');
            chunk.resize(client.readThrough(chunk.data(), chunk.size()));
            received += chunk;
            events.push_back("data");
        });
        QObject::connect(&client, &SocketControl::closed, &client, [&] { events.push_back("closed"); });

        // A name is looked up first, with the event loop turning: the server takes the
        // connection once there is one to take.
        client.connectToHost(QString::fromLatin1(GetParam()), port);
        if (client.state() == SocketControl::ResolvingHost) {
            ASSERT_TRUE(waitUntil([&] { return client.state() != SocketControl::ResolvingHost; }));
        }
        ASSERT_TRUE(server.accept());
        if (!beforeTheClientLooks) {
            ASSERT_TRUE(waitUntil([&] { return client.state() == SocketControl::Connected; }));
        }
        const std::string bytes = patternBytes(100'000);
        ASSERT_TRUE(server.sendThenReset(bytes));
        // Waits for the event rather than for a change of state, because the state can leave
        // Connected while bytes are still unfetched.
        ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "closed"; }));
        EXPECT_EQ(received.size(), bytes.size());
        EXPECT_EQ(received, bytes);
        // Holds in the first round too, where the reset was already there when the client first
        // looked: the connection is still reported before its data and its end.
        EXPECT_EQ(events.front(), "connected");
        EXPECT_TRUE(client.connectionWasReset());
        // A reset ends in Error, yet the remote address and port stay readable until close(),
        // which also clears the reset flag.
        EXPECT_EQ(client.state(), SocketControl::Error);
        EXPECT_EQ(client.remoteHostIP(), "127.0.0.1");
        EXPECT_EQ(client.remotePort(), port);
        client.close();
        EXPECT_EQ(client.state(), SocketControl::Closed);
        EXPECT_FALSE(client.connectionWasReset());
    }
}

// Attempts refused, closed while the name is looked up, or closed while connecting give their
// descriptors back.
TEST_P(ClientSocketTest, AttemptsLeaveNoDescriptorBehind) {
    const ClosedPort closed;
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    SocketControl client;
    const QString host = QString::fromLatin1(GetParam());
    // Even rounds go to the closed port and odd ones to the listener; multiples of 3 are closed at
    // once. So round 2 is refused, round 3 is cut short on its way to the listener, round 5
    // connects and round 6 is cut short on its way to the closed port.
    auto cycle = [&](int round) {
        client.connectToHost(host, round % 2 == 0 ? closed.port() : listener.serverPort());
        if (round % 3 == 0) {
            client.close(); // at once: looking up the name, or connecting
        } else if (!waitUntil([&] {
                       return client.state() == SocketControl::Error || client.state() == SocketControl::Connected;
                   })) {
            return false;
        }
        client.close();
        // The server's end of a connection lives in this process as well and would count as a
        // leak. Without a pending connection the call returns null, which delete accepts.
        delete listener.nextPendingConnection();
        return client.state() == SocketControl::Closed;
    };
    ASSERT_TRUE(cycle(1)); // warm-up: Qt opens some of its own descriptors lazily
    const int baseline = openDescriptorCount();
    for (int round = 2; round <= 60; ++round)
        ASSERT_TRUE(cycle(round)) << "round " << round;
    // Rounds 2 to 60 repeat each of the six combinations of port and early close nine or ten
    // times, so one lost descriptor in any of them exceeds the slack.
    constexpr int kSlack = 2;
    EXPECT_TRUE(waitUntil([&] {
        // A connection that the client dropped early can reach the listener after its round is
        // over, so the leftovers are collected at each poll before counting.
        while (QTcpSocket *late = listener.nextPendingConnection())
            delete late;
        return openDescriptorCount() <= baseline + kSlack;
    })) << openDescriptorCount() << " open, " << baseline << " at the start";
}

INSTANTIATE_TEST_SUITE_P(SocketControl, ClientSocketTest, testing::Values("127.0.0.1", "localhost"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // GoogleTest allows no dots in test names, so the address cannot name
                             // its own case. The names depend on the order of the values above.
                             return std::string(info.index == 0 ? "Address" : "HostName");
                         });

TEST(SocketControl, StateNames) {
    // The position in the array is the state's number, so the order of the entries is what the
    // test checks.
    const char *const expected[] = {
        "Closed",         "Open",          "Listening",  "Connection Pending",
        "Resolving Host", "Host Resolved", "Connecting", "Connected",
        "Closing",        "Error",
    };
    for (int state = 0; state < 10; ++state)
        EXPECT_STREQ(socketStateName(state), expected[state]) << state;
    // Numbers just outside the range 0 to 9 must give an empty string and not a null pointer;
    // EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(socketStateName(-1), "");
    EXPECT_STREQ(socketStateName(10), "");
}

} // namespace
} // namespace quay
