// SPDX-License-Identifier: MIT
// Connection > Reconnect Automatically: after the server's close and after each failed attempt
// Quaydial tries again by itself, each attempt a line of its own, the waits doubling up to the
// longest, until the item is unticked. The waits are made short here; the program's are 1 to 30 s.
#include "client/client_fixture.h"
#include "connections/connection_peers.h"

#include <QAction>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quay::test;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> said(const quay::TrafficView &view) {
    std::vector<std::string> lines;
    for (const std::string &line : linesOf(view.text()))
        lines.push_back(eventSaid(line));
    return lines;
}

TEST_F(ClientWindowTest, ReconnectsByItselfWithLongerWaitsUntilUnticked) {
    window->setWatchdogInterval(kQuickTicks);
    window->setReconnectWaits(20ms, 80ms);
    QAction *reconnect = partsOf(*window).reconnectAutomaticallyAction();
    EXPECT_FALSE(reconnect->isChecked());
    reconnect->trigger();
    ASSERT_TRUE(reconnect->isChecked());

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const std::string target = "127.0.0.1:" + std::to_string(server.serverPort());
    QTcpSocket *first = connectKeepingEvents(server);
    ASSERT_NE(first, nullptr);
    peerSends(*first, "first");
    first->disconnectFromHost();
    // The server is still there: the next attempt reaches it.
    ASSERT_TRUE(waitUntil([&] {
        return server.hasPendingConnections() && window->socket().state() == quay::SocketControl::Connected;
    }));
    QTcpSocket *second = server.nextPendingConnection();
    peerSends(*second, "second");
    // Now nothing listens: the attempts fail, each waiting longer than the one before.
    server.close();
    second->disconnectFromHost();
    const auto attempts = [&] {
        int count = 0;
        for (const std::string &line : said(*partsOf(*window).trafficView()))
            count += line.starts_with("attempt failed: ") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return attempts() >= 4; }, 10000));
    reconnect->trigger();
    EXPECT_FALSE(window->reconnectWaits());
    EXPECT_TRUE(waitUntil([&] { return isIdle(); }));

    const std::vector<std::string> lines = said(*partsOf(*window).trafficView());
    ASSERT_GE(lines.size(), 14u);
    EXPECT_TRUE(lines[0].starts_with("connected to " + target + " from port ")) << lines[0];
    EXPECT_EQ(lines[1], "[first]");
    EXPECT_EQ(lines[2], "closed by the peer");
    EXPECT_EQ(lines[3], "connecting to " + target + " (automatic attempt 1, after 0.02 s)");
    EXPECT_TRUE(lines[4].starts_with("connected to " + target + " from port ")) << lines[4];
    EXPECT_EQ(lines[5], "[second]");
    EXPECT_EQ(lines[6], "closed by the peer");
    // After a connection the waits start again from the first.
    const char *waits[] = {"0.02", "0.04", "0.08", "0.08"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[7 + 2 * i], "connecting to " + target + " (automatic attempt " + std::to_string(i + 1)
                                        + ", after " + waits[i] + " s)");
        EXPECT_TRUE(lines[8 + 2 * i].starts_with("attempt failed: 127.0.0.1 refused the connection"))
            << lines[8 + 2 * i];
    }
}

// Disconnect ends the attempts too: the user has taken over.
TEST_F(ClientWindowTest, DisconnectStopsReconnecting) {
    window->setReconnectWaits(20ms, 80ms);
    partsOf(*window).reconnectAutomaticallyAction()->trigger();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ASSERT_NE(connectKeepingEvents(server), nullptr);
    partsOf(*window).disconnectButton()->click();
    EXPECT_TRUE(isIdle());
    EXPECT_FALSE(window->reconnectWaits());
    EXPECT_FALSE(server.hasPendingConnections());
}

} // namespace
