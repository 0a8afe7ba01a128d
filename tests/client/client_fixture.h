// SPDX-License-Identifier: MIT
#pragma once

#include "client/client_window.h"
#include "network/socket_control.h"
#include "support/event_lines.h"
#include "support/peer.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "view/traffic_view.h"
#include "widgets/shapes.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace quay::test {

// A watchdog interval for tests that wait for ticks: many of them where the program has one a
// second.
constexpr std::chrono::milliseconds kQuickTicks(20);

// A Quaydial window, shown and active, as a user finds it after the start.
class ClientWindowTest : public testing::Test {
protected:
    // Each test gets a window of its own, so no traffic, history or failure reason carries over.
    // The window must be exposed and active before a test begins, as focus and pointer input
    // depend on it.
    void SetUp() override {
        window = std::make_unique<ClientWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(activateAndWait(window.get()));
    }

    bool lampIsGreen() const {
        return partsOf(*window).statusLamp()->fillColor() == QColor::fromRgb(MainWindow::kLampGreen);
    }

    bool isIdle() const {
        const ClientWindowParts parts = partsOf(*window);
        return window->socket().state() == SocketControl::Closed && !lampIsGreen()
               && parts.connectButton()->isVisible() && !parts.disconnectButton()->isVisible()
               && !parts.sendButton()->isEnabled() && !parts.sendCrLfButton()->isEnabled();
    }

    // The face the window shows from the click on Connect until the attempt or the connection
    // ends; the send buttons wait for the connection.
    bool showsAttemptFace() const {
        const ClientWindowParts parts = partsOf(*window);
        return lampIsGreen() && !parts.connectButton()->isVisible() && parts.disconnectButton()->isVisible();
    }
    bool showsConnectedFace() const {
        const ClientWindowParts parts = partsOf(*window);
        return showsAttemptFace() && parts.sendButton()->isEnabled() && parts.sendCrLfButton()->isEnabled();
    }

    void clickConnect(const QString &host, const QString &port) {
        const ClientWindowParts parts = partsOf(*window);
        parts.hostBox()->setText(host);
        parts.portBox()->setText(port);
        parts.connectButton()->click();
    }

    // Connects to server and returns the server's end of the connection. The view then starts
    // empty, as the test's own traffic's: the connection's event line is cleared away with
    // View > Clear Window (connectKeepingEvents leaves it).
    QTcpSocket *connectTo(QTcpServer &server) {
        QTcpSocket *peer = connectKeepingEvents(server);
        partsOf(*window).clearWindowAction()->trigger();
        return peer;
    }
    QTcpSocket *connectKeepingEvents(QTcpServer &server) {
        clickConnect(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
        EXPECT_TRUE(waitUntil([&] {
            return server.hasPendingConnections()
                   && window->socket().state() == SocketControl::Connected;
        }));
        return server.nextPendingConnection();
    }

    // Each connection and attempt empties the view, the record and the send history.
    void keepNoEarlierConnections() {
        QAction *keep = partsOf(*window).keepEarlierConnectionsAction();
        if (keep->isChecked())
            keep->trigger();
        ASSERT_FALSE(keep->isChecked());
    }

    // Hides the free function of the same name, hence the qualified call. A failed ASSERT leaves
    // this helper but not the test that called it.
    void peerSends(QTcpSocket &peer, const std::string &bytes) {
        ASSERT_TRUE(quay::test::peerSends(peer, *window, bytes));
    }

    std::unique_ptr<ClientWindow> window;
};

} // namespace quay::test
