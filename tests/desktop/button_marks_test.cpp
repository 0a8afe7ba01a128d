// SPDX-License-Identifier: MIT
// What the buttons show of the keyboard: a dark border round the button that Enter presses, a
// dotted rectangle inside the button that has the focus, and neither on the others. Read from
// the screen's pixels, on the blue header band and below it. Keys and clicks go through the X
// server, as a person's do.
#include "desktop/window_manager.h"

#include "client/client_window.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace quay::test;

namespace {

struct Marks {
    bool border = false; // Enter presses this button
    bool focus = false;  // the button has the keyboard focus

    bool operator==(const Marks &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Marks &marks) {
    return out << (marks.border ? "border" : "no border") << ", "
               << (marks.focus ? "focus rectangle" : "no focus rectangle");
}

bool isDark(QRgb pixel) { return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <= 80; }

// The share of dark pixels on the given sides of rect.
double darkShare(const QImage &image, const QRect &rect, bool bottom) {
    int dark = 0;
    int all = 0;
    const auto count = [&](int x, int y) {
        ++all;
        dark += isDark(image.pixel(x, y)) ? 1 : 0;
    };
    for (int x = rect.left(); x <= rect.right(); ++x) {
        count(x, rect.top());
        if (bottom)
            count(x, rect.bottom());
    }
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        count(rect.left(), y);
        count(rect.right(), y);
    }
    return all ? double(dark) / all : 0;
}

// The marks as the screen shows them. The border is the button's outermost ring of pixels; the
// focus rectangle is looked for three pixels inside, on the sides no caption reaches.
Marks shownMarks(const QPushButton *button) {
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    const QImage image = button->screen()
                             ->grabWindow(0, topLeft.x(), topLeft.y(), button->width(),
                                          button->height())
                             .toImage();
    const QRect ring = image.rect();
    return {darkShare(image, ring, true) >= 0.9,
            darkShare(image, ring.adjusted(3, 3, -3, -3), false) >= 0.3};
}

testing::AssertionResult shows(const QPushButton *button, Marks expected) {
    Marks shown;
    if (waitUntil([&] { return (shown = shownMarks(button)) == expected; }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << button->objectName().toStdString() << " shows " << shown
                                       << " instead of " << expected;
}

std::string focusName() {
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "nothing";
}

template <typename Window> std::unique_ptr<Window> Shown(std::unique_ptr<Window> window) {
    EXPECT_TRUE(showAsUserFindsIt(window.get()));
    return window;
}

TEST(ButtonMarksTest, ConnectShowsWhetherEnterPressesItAndWhetherItHasTheFocus) {
    auto window = Shown(std::make_unique<quay::ClientWindow>());
    // The host box has the focus and Connect is the default.
    EXPECT_TRUE(shows(partsOf(*window).connectButton(), {.border = true, .focus = false}));
    ASSERT_TRUE(pressKey(Qt::Key_Tab));
    ASSERT_TRUE(pressKey(Qt::Key_Tab));
    ASSERT_EQ(focusName(), "cmdConnect");
    EXPECT_TRUE(shows(partsOf(*window).connectButton(), {.border = true, .focus = true}));
    // The send line makes Send + CRLF the default; Connect is a plain button then.
    ASSERT_TRUE(click(partsOf(*window).sendLine()->lineEdit()));
    EXPECT_TRUE(shows(partsOf(*window).connectButton(), {.border = false, .focus = false}));
    EXPECT_EQ(window->defaultButton(), partsOf(*window).sendCrLfButton());
}

TEST(ButtonMarksTest, ApplyDisconnectAndSendShowWhichTakesEnter) {
    auto window = Shown(std::make_unique<quay::ServerWindow>(0, QHostAddress::LocalHost));
    // Another port typed over the selected one: Apply is offered and Enter presses it.
    ASSERT_TRUE(typeText(QStringLiteral("2")));
    ASSERT_EQ(partsOf(*window).listenPortBox()->text(), QStringLiteral("2"));
    EXPECT_TRUE(shows(partsOf(*window).applyButton(), {.border = true, .focus = false}));
    ASSERT_TRUE(pressKey(Qt::Key_Tab));
    ASSERT_EQ(focusName(), "cmdSave");
    EXPECT_TRUE(shows(partsOf(*window).applyButton(), {.border = true, .focus = true}));

    // A client connects: the send line has the focus and Send + CRLF takes Enter.
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), window->socket().localPort());
    ASSERT_TRUE(waitUntil([&] { return partsOf(*window).disconnectButton()->isEnabled(); }));
    EXPECT_TRUE(shows(partsOf(*window).sendCrLfButton(), {.border = true, .focus = false}));
    EXPECT_TRUE(shows(partsOf(*window).disconnectButton(), {.border = false, .focus = false}));
    // Back past the traffic view to Disconnect: Enter presses Disconnect now, not Send + CRLF.
    ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Tab));
    ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Tab));
    ASSERT_EQ(focusName(), "cmdDisconnect");
    EXPECT_TRUE(shows(partsOf(*window).disconnectButton(), {.border = true, .focus = true}));
    EXPECT_TRUE(shows(partsOf(*window).sendCrLfButton(), {.border = false, .focus = false}));
}

} // namespace
