#pragma once

#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "server/server_window.h"
#include "support/peer.h"
#include "support/wait.h"
#include "support/x_input.h"
#include "windows/shapes.h"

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
        port = FreePort();
        window = std::make_unique<ServerWindow>(port);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(ActivateWindow(window.get()));
        ASSERT_EQ(window->socket().state(), SocketControl::Listening);
    }

    bool LampIsGreen() const {
        return window->shpStatus->fillColor() == QColor::fromRgb(MainWindow::kLampGreen);
    }

    // Connects a peer and waits until the window shows it as its client.
    std::unique_ptr<QTcpSocket> ConnectPeer() {
        auto peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(WaitUntil([&] {
            return peer->state() == QAbstractSocket::ConnectedState
                   && window->socket().state() == SocketControl::Connected && LampIsGreen();
        }));
        return peer;
    }

    void PeerSends(QTcpSocket &peer, const std::string &bytes) {
        ASSERT_TRUE(quay::test::PeerSends(peer, *window, bytes));
    }

    bool IsListeningAgain() const {
        return window->socket().state() == SocketControl::Listening && !LampIsGreen()
               && window->txtServerPort->isEnabled() && !window->cmdDisconnect->isEnabled();
    }

    quint16 port = 0;
    std::unique_ptr<ServerWindow> window;
};

} // namespace quay::test
