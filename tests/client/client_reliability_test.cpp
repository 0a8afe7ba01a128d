// SPDX-License-Identifier: MIT
// A server that accepts and closes again and again: the client window returns to idle each time
// and keeps no descriptor behind.
#include "client/client_fixture.h"
#include "support/resetting_peer.h"

#include <QDir>
#include <QLabel>

using quay::SocketControl;
using namespace quay::test;

namespace {

TEST_F(ClientWindowTest, TwoHundredAcceptAndCloseCyclesEachEndIdle) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto cycle = [&](int number) {
        QTcpSocket *accepted = connectTo(server);
        ASSERT_NE(accepted, nullptr);
        const std::string greeting = "hello " + std::to_string(number);
        peerSends(*accepted, greeting);
        ASSERT_EQ(window->conversation().receivedBytes(), greeting);
        accepted->disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return isIdle(); }, 2000));
        delete accepted;
    };
    cycle(-1); // warm-up: whatever Qt opens once for the life of the process
    const int before = openDescriptorCount();
    for (int number = 0; number < 200; ++number) {
        SCOPED_TRACE(number);
        cycle(number);
    }
    EXPECT_LE(openDescriptorCount(), before);
    EXPECT_EQ(window->socket().state(), SocketControl::Closed);
}

// A server that takes the connection, sends 100,000 bytes and resets it at once (SO_LINGER 0),
// before the window has looked at the connection or once it shows it connected: every byte is
// kept and shown, and the window says the connection was reset, not refused.
TEST_F(ClientWindowTest, KeepsEveryByteThatArrivedBeforeAReset) {
    keepNoEarlierConnections(); // each round starts afresh
    const std::string bytes = printableNumbered(100'000);
    const QString reset = QStringLiteral("The connection was reset by the peer.");
    for (const bool beforeTheWindowLooks : {true, false}) {
        SCOPED_TRACE(beforeTheWindowLooks ? "reset before the window looked" : "reset once connected");
        ResettingPeer server;
        const quint16 port = server.listen();
        ASSERT_NE(port, 0);
        clickConnect(QStringLiteral("127.0.0.1"), QString::number(port));
        ASSERT_TRUE(server.accept());
        if (!beforeTheWindowLooks) {
            ASSERT_TRUE(waitUntil([&] { return showsConnectedFace(); }));
        }
        ASSERT_TRUE(server.sendThenReset(bytes));
        ASSERT_TRUE(waitUntil([&] { return isIdle(); }, 3000));
        EXPECT_EQ(window->conversation().receivedBytes().size(), bytes.size());
        EXPECT_EQ(window->conversation().receivedBytes(), bytes);
        EXPECT_EQ(withoutEventLines(partsOf(*window).trafficView()->text()), bytes);
        EXPECT_EQ(window->lastAttemptFailure(), reset);
        EXPECT_EQ(partsOf(*window).failureLine()->accessibleName(), reset);
        EXPECT_TRUE(partsOf(*window).failureLine()->isVisible());
        EXPECT_EQ(partsOf(*window).statusLamp()->toolTip(), reset);
    }
    EXPECT_EQ(errorLogLineCount(), 0);
}

} // namespace
