// Quaystand and Quaydial against each other over loopback, in one process.
#include "client/client_window.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "server/server_window.h"
#include "support/wait.h"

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

class TwoPrograms : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerWindow>(FreePort());
        client = std::make_unique<ClientWindow>();
        server->show();
        client->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(server.get()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(client.get()));
        ASSERT_EQ(server->socket().state(), SocketControl::Listening);
        client->txtServer->setText(QStringLiteral("127.0.0.1"));
        client->txtPort->setText(QString::number(server->socket().localPort()));
    }

    bool BothConnected() const {
        return server->socket().state() == SocketControl::Connected
               && client->socket().state() == SocketControl::Connected
               && server->cmdDisconnect->isEnabled();
    }

    std::unique_ptr<ServerWindow> server;
    std::unique_ptr<ClientWindow> client;
};

TEST_F(TwoPrograms, ExchangeLinesWithTagsBothWays) {
    client->cmdConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return BothConnected(); }));

    client->cmbSend->setEditText(QStringLiteral("ok<IAC><DO><CHR(1)>"));
    client->cmdSendCRLF->click();
    ASSERT_TRUE(WaitUntil([&] { return server->strRawData.size() >= 7; }));
    EXPECT_EQ(server->strRawData, "ok\xff\xfd\x01\r\n");
    EXPECT_EQ(server->txtData->text(), "okCHR(255)CHR(253)CHR(1)CHR(13)CHR(10)\r\n");

    server->cmbSend->setEditText(QStringLiteral("<ESC>[1mHi<CRLF>"));
    server->cmdSend->click();
    ASSERT_TRUE(WaitUntil([&] { return client->strRawData.size() >= 8; }));
    EXPECT_EQ(client->strRawData, "\x1b[1mHi\r\n");
    EXPECT_EQ(client->txtData->text(), "CHR(27)[1mHiCHR(13)CHR(10)\r\n");
}

TEST_F(TwoPrograms, EitherSideEndsTheSessionAndTheyMeetAgain) {
    client->cmdConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return BothConnected(); }));

    // The client leaves: the server listens again on its port.
    client->cmdDisconnect->click();
    EXPECT_TRUE(WaitUntil([&] {
        return server->socket().state() == SocketControl::Listening && !server->cmdDisconnect->isEnabled();
    }));

    client->cmdConnect->click();
    ASSERT_TRUE(WaitUntil([&] { return BothConnected(); }));

    // The server drops the client: the client returns to idle.
    server->cmdDisconnect->click();
    EXPECT_TRUE(WaitUntil([&] {
        return client->socket().state() == SocketControl::Closed && client->cmdConnect->isVisible()
               && !client->cmdSend->isEnabled();
    }));
    EXPECT_EQ(server->socket().state(), SocketControl::Listening);
}

} // namespace
