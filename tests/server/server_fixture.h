// SPDX-License-Identifier: MIT
#pragma once

#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/event_lines.h"
#include "support/peer.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "view/traffic_view.h"
#include "widgets/shapes.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quay::test {

// A Quaystand window listening on a free port, shown and active as a user finds it after the
// start, and a peer that can connect to it.
class ServerWindowTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<ServerWindow>(0, QHostAddress::LocalHost);
        port = static_cast<quint16>(window->socket().localPort());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(activateAndWait(window.get()));
        ASSERT_EQ(window->socket().state(), SocketControl::Listening);
    }

    bool lampIsGreen() const {
        return partsOf(*window).statusLamp()->fillColor() == QColor::fromRgb(MainWindow::kLampGreen);
    }

    // Connects a peer and waits until the window shows it as its client. The view then starts
    // empty, as the test's own traffic's: the connection's event line is cleared away with
    // View > Clear Window (connectPeerKeepingEvents leaves it).
    std::unique_ptr<QTcpSocket> connectPeer() {
        auto peer = connectPeerKeepingEvents();
        partsOf(*window).clearWindowAction()->trigger();
        return peer;
    }
    std::unique_ptr<QTcpSocket> connectPeerKeepingEvents() {
        auto peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(waitUntil([&] {
            return peer->state() == QAbstractSocket::ConnectedState
                   && window->socket().state() == SocketControl::Connected && lampIsGreen();
        }));
        return peer;
    }

    // Each new client empties the view, the record and the send history.
    void keepNoEarlierConnections() {
        QAction *keep = partsOf(*window).keepEarlierConnectionsAction();
        if (keep->isChecked())
            keep->trigger();
        ASSERT_FALSE(keep->isChecked());
    }

    void peerSends(QTcpSocket &peer, const std::string &bytes) {
        ASSERT_TRUE(quay::test::peerSends(peer, *window, bytes));
    }

    bool isListeningAgain() const {
        return window->socket().state() == SocketControl::Listening && !lampIsGreen()
               && partsOf(*window).listenPortBox()->isEnabled()
               && !partsOf(*window).disconnectButton()->isEnabled();
    }

    quint16 port = 0;
    std::unique_ptr<ServerWindow> window;
};

} // namespace quay::test
