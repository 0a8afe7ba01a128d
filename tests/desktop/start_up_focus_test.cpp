// Where the keyboard focus is when a program starts, as the user finds it: the window manager
// activates the new window, the test does nothing to the focus.
#include "client/client_window.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "windows/command_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>

using namespace quay::test;

namespace {

std::string FocusName() {
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "nothing";
}

// Shows the window and waits until the window manager has given it the keyboard.
testing::AssertionResult ShownAndActive(QWidget &window) {
    window.show();
    if (!WaitUntil([&] { return window.isActiveWindow() && QApplication::focusWidget() != nullptr; }))
        return testing::AssertionFailure() << "the window manager did not activate the window";
    return testing::AssertionSuccess();
}

TEST(StartUpFocusTest, QuaystandStartsInThePortBoxWithItsTextSelected) {
    const quint16 port = FreePort();
    quay::ServerWindow window(port);
    ASSERT_TRUE(ShownAndActive(window));
    EXPECT_EQ(FocusName(), "txtServerPort");
    EXPECT_EQ(window.txtServerPort->selectedText().toStdString(), std::to_string(port));
    EXPECT_EQ(window.txtServerPort->selectionStart(), 0);
    // Nothing takes Enter until another port is typed.
    EXPECT_EQ(window.defaultButton(), nullptr);
}

TEST(StartUpFocusTest, QuaydialStartsInTheHostBoxWithLocalhostSelected) {
    quay::ClientWindow window;
    ASSERT_TRUE(ShownAndActive(window));
    EXPECT_EQ(FocusName(), "txtServer");
    EXPECT_EQ(window.txtServer->selectedText().toStdString(), "localhost");
    EXPECT_EQ(window.txtServer->selectionStart(), 0);
    // The host box makes Connect the button that Enter presses.
    EXPECT_EQ(window.defaultButton(), window.cmdConnect);
    EXPECT_TRUE(static_cast<quay::CommandButton *>(window.cmdConnect)->takesEnter());
}

} // namespace
