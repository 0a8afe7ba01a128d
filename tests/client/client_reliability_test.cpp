// SPDX-License-Identifier: MIT
// A server that accepts and closes again and again: the client window returns to idle each time
// and keeps no descriptor behind.
#include "client/client_fixture.h"

#include <QDir>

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

} // namespace
