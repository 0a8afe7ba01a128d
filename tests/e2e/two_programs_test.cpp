// SPDX-License-Identifier: MIT
// Quaystand and Quaydial against each other over loopback, in one process.
#include "client/client_window.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/event_lines.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "view/traffic_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using quay::ClientWindow;
using quay::ServerWindow;
using quay::SocketControl;
using namespace quay::test;

namespace {

// Runs a server window and a client window in one process, joined by a real loopback socket, and
// drives both through their own buttons and text boxes. SetUp leaves the server listening and the
// client filled in but not connected, so each test begins by clicking connect and waiting for
// bothConnected. Bytes and state changes arrive through the event loop, so the tests wait for a
// condition after a click before they check results.
class TwoPrograms : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so the real number can be read from the socket
        // only once it listens.
        server = std::make_unique<ServerWindow>(0, QHostAddress::LocalHost);
        client = std::make_unique<ClientWindow>();
        server->show();
        client->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(server.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(client.get()));
        ASSERT_EQ(server->socket().state(), SocketControl::Listening);
        partsOf(*client).hostBox()->setText(QStringLiteral("127.0.0.1"));
        partsOf(*client).portBox()->setText(QString::number(server->socket().localPort()));
    }

    // The two sides learn of the connection at different moments, so both sockets are asked. The
    // server's disconnect button is included because a test may click it next.
    bool bothConnected() const {
        return server->socket().state() == SocketControl::Connected
               && client->socket().state() == SocketControl::Connected
               && partsOf(*server).disconnectButton()->isEnabled();
    }

    std::unique_ptr<ServerWindow> server;
    std::unique_ptr<ClientWindow> client;
};

TEST_F(TwoPrograms, ExchangeLinesWithTagsBothWays) {
    partsOf(*client).connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return bothConnected(); }));

    partsOf(*client).sendLine()->setEditText(QStringLiteral("ok<IAC><DO><CHR(1)>"));
    partsOf(*client).sendCrLfButton()->click();
    // TCP may deliver the line in pieces, so the wait counts bytes: 2 for "ok", 3 for the tags and
    // 2 for the CR LF that this button adds make 7.
    ASSERT_TRUE(waitUntil([&] { return server->conversation().receivedBytes().size() >= 7; }));
    EXPECT_EQ(server->conversation().receivedBytes(), "ok\xff\xfd\x01\r\n");
    // Each side's view begins with its connection's line, and then shows the other's bytes.
    const std::string serverShows = partsOf(*server).trafficView()->text();
    EXPECT_EQ(withoutEventLines(serverShows), "okCHR(255)CHR(253)CHR(1)CHR(13)CHR(10)\r\n");
    EXPECT_TRUE(serverShows.starts_with("--- ")) << serverShows;
    EXPECT_NE(serverShows.find(" connected from 127.0.0.1:"), std::string::npos) << serverShows;

    // Here the line end is a tag in the text, sent with the plain button: ESC, "[1mHi", CR and LF
    // make 8 bytes.
    partsOf(*server).sendLine()->setEditText(QStringLiteral("<ESC>[1mHi<CRLF>"));
    partsOf(*server).sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return client->conversation().receivedBytes().size() >= 8; }));
    EXPECT_EQ(client->conversation().receivedBytes(), "\x1b[1mHi\r\n");
    const std::string clientShows = partsOf(*client).trafficView()->text();
    EXPECT_EQ(withoutEventLines(clientShows), "CHR(27)[1mHiCHR(13)CHR(10)\r\n");
    EXPECT_NE(clientShows.find(" connected to "), std::string::npos) << clientShows;
}

TEST_F(TwoPrograms, EitherSideEndsTheSessionAndTheyMeetAgain) {
    partsOf(*client).connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return bothConnected(); }));

    // The client leaves: the server listens again on its port.
    partsOf(*client).disconnectButton()->click();
    EXPECT_TRUE(waitUntil([&] {
        return server->socket().state() == SocketControl::Listening
               && !partsOf(*server).disconnectButton()->isEnabled();
    }));

    // The host and port boxes still hold what SetUp typed, so this succeeds only if the server
    // listens on the same port as before.
    partsOf(*client).connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return bothConnected(); }));

    // The server drops the client: the client returns to idle.
    partsOf(*server).disconnectButton()->click();
    EXPECT_TRUE(waitUntil([&] {
        return client->socket().state() == SocketControl::Closed
               && partsOf(*client).connectButton()->isVisible()
               && !partsOf(*client).sendButton()->isEnabled();
    }));
    // Checked without a further wait: the server must be listening again by the time the client's
    // window has gone idle.
    EXPECT_EQ(server->socket().state(), SocketControl::Listening);
}

} // namespace
