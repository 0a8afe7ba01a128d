// SPDX-License-Identifier: MIT
// Where the keyboard focus is when a program starts, as the user finds it: the window manager
// activates the new window, the test does nothing to the focus.
#include "desktop/window_manager.h"

#include "client/client_window.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "widgets/command_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>

using namespace quay::test;

namespace {

std::string focusName() {
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "nothing";
}

TEST(StartUpFocusTest, QuaystandStartsInThePortBoxWithItsTextSelected) {
    quay::ServerWindow window(0, QHostAddress::LocalHost);
    ASSERT_TRUE(showAsUserFindsIt(&window));
    const int port = window.socket().localPort();
    EXPECT_EQ(focusName(), "txtServerPort");
    EXPECT_EQ(partsOf(window).listenPortBox()->selectedText().toStdString(), std::to_string(port));
    EXPECT_EQ(partsOf(window).listenPortBox()->selectionStart(), 0);
    // Nothing takes Enter until another port is typed; what is typed replaces the selection.
    EXPECT_EQ(window.defaultButton(), nullptr);
    ASSERT_TRUE(typeText(QStringLiteral("2")));
    EXPECT_EQ(partsOf(window).listenPortBox()->text(), QStringLiteral("2"));
    EXPECT_EQ(window.defaultButton(), partsOf(window).applyButton());
}

TEST(StartUpFocusTest, QuaydialStartsInTheHostBoxWithLocalhostSelected) {
    quay::ClientWindow window;
    ASSERT_TRUE(showAsUserFindsIt(&window));
    EXPECT_EQ(focusName(), "txtServer");
    EXPECT_EQ(partsOf(window).hostBox()->selectedText().toStdString(), "localhost");
    EXPECT_EQ(partsOf(window).hostBox()->selectionStart(), 0);
    // The host box makes Connect the button that Enter presses.
    EXPECT_EQ(window.defaultButton(), partsOf(window).connectButton());
    EXPECT_TRUE(static_cast<quay::CommandButton *>(partsOf(window).connectButton())->takesEnter());
    ASSERT_TRUE(typeText(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(partsOf(window).hostBox()->text(), QStringLiteral("127.0.0.1"));
}

} // namespace
