// SPDX-License-Identifier: MIT
// Which widgets the window's own key rules reach: Enter presses the default button only from the
// window's text boxes and view, while the Keys shortcuts win in every widget of the window, one
// added after the window was built too.
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quay::test;

namespace {

class WindowKeysTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<quay::ServerWindow>(0, QHostAddress::LocalHost);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(activateAndWait(window.get()));
        // Another port typed: Apply becomes the default button, which Enter would press.
        ASSERT_TRUE(typeText(QStringLiteral("0")));
        ASSERT_EQ(window->defaultButton(), partsOf(*window).applyButton());
        listenedPort = window->socket().localPort();
    }

    // A box that a later version of the window might add, with a use of Enter of its own.
    QLineEdit *addLaterBox() {
        auto *box = new QLineEdit(partsOf(*window).clientArea());
        box->setGeometry(10, 60, 100, 20);
        box->show();
        QObject::connect(box, &QLineEdit::returnPressed, box, [this] { ++returnsInLaterBox; });
        box->setFocus();
        EXPECT_TRUE(waitUntil([&] { return box->hasFocus(); }));
        return box;
    }

    std::unique_ptr<quay::ServerWindow> window;
    int listenedPort = 0;
    int returnsInLaterBox = 0;
};

TEST_F(WindowKeysTest, EnterInTheWindowsOwnBoxPressesTheDefaultButton) {
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([&] { return !partsOf(*window).applyButton()->isEnabled(); }));
    EXPECT_NE(window->socket().localPort(), listenedPort);
}

TEST_F(WindowKeysTest, AWidgetAddedLaterKeepsEnterForItself) {
    addLaterBox();
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([&] { return returnsInLaterBox == 1; }));
    EXPECT_TRUE(partsOf(*window).applyButton()->isEnabled()) << "Enter pressed the default button";
    EXPECT_EQ(window->socket().localPort(), listenedPort);
}

TEST_F(WindowKeysTest, KeysShortcutsWinInAWidgetAddedLater) {
    QLineEdit *box = addLaterBox();
    box->setText(QStringLiteral("abc"));
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_E));
    EXPECT_TRUE(waitUntil(
        [&] { return partsOf(*window).sendLine()->currentText() == QStringLiteral("<ESC>"); }));
    EXPECT_EQ(box->text(), QStringLiteral("abc"));
}

} // namespace
