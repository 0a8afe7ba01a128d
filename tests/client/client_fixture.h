#pragma once

#include "client/client_window.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "support/peer.h"
#include "support/wait.h"
#include "support/x_input.h"
#include "windows/shapes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quay::test {

// A Quaydial window, shown and active, as a user finds it after the start.
class ClientWindowTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<ClientWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(ActivateWindow(window.get()));
    }

    bool LampIsGreen() const {
        return window->shpStatus->fillColor() == QColor::fromRgb(MainWindow::kLampGreen);
    }

    bool IsIdle() const {
        return window->socket().state() == SocketControl::Closed && !LampIsGreen()
               && window->cmdConnect->isVisible() && !window->cmdDisconnect->isVisible()
               && !window->cmdSend->isEnabled() && !window->cmdSendCRLF->isEnabled();
    }

    // The face the window shows from the click on Connect until the connection ends.
    bool ShowsConnectedFace() const {
        return LampIsGreen() && !window->cmdConnect->isVisible() && window->cmdDisconnect->isVisible()
               && window->cmdSend->isEnabled() && window->cmdSendCRLF->isEnabled();
    }

    void ClickConnect(const QString &host, const QString &port) {
        window->txtServer->setText(host);
        window->txtPort->setText(port);
        window->cmdConnect->click();
    }

    // Connects to server and returns the server's end of the connection.
    QTcpSocket *ConnectTo(QTcpServer &server) {
        ClickConnect(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
        EXPECT_TRUE(WaitUntil([&] {
            return server.hasPendingConnections()
                   && window->socket().state() == SocketControl::Connected;
        }));
        return server.nextPendingConnection();
    }

    void PeerSends(QTcpSocket &peer, const std::string &bytes) {
        ASSERT_TRUE(quay::test::PeerSends(peer, *window, bytes));
    }

    std::unique_ptr<ClientWindow> window;
};

} // namespace quay::test
