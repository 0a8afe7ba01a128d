// SPDX-License-Identifier: MIT
// Where the windows appear with a window manager framing them: the main windows' whole frames
// centred on the screen, the two dialogs' frames centred on the main window's frame. Frames are
// read from the X server, as the user sees them.
#include "desktop/window_manager.h"

#include "client/client_window.h"
#include "dialogs/about_dialog.h"
#include "dialogs/socket_information_dialog.h"
#include "mainwindow/find_box.h"
#include "server/server_window.h"
#include "support/modal_script.h"
#include "support/wait.h"
#include "support/window_parts.h"

#include <QAction>
#include <QLabel>
#include <QDialog>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quay::test;

namespace {

std::string describe(const QRect &rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+"
           + std::to_string(rect.x()) + "+" + std::to_string(rect.y());
}

// Integer halves may round either way: one pixel off is centred.
bool centredOn(const QRect &frame, const QRect &target) {
    const QPoint off = frame.center() - target.center();
    return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

// Waits until the window's managed frame is centred on target(); reports where it was.
testing::AssertionResult becomesCentred(const QWidget *window,
                                        const std::function<QRect()> &target) {
    QRect frame;
    const bool centred = waitUntil([&] {
        frame = managedFrame(window);
        // Framed: the window manager's frame is larger than the client area; and the program
        // knows its frame where the X server has it.
        return frame.height() > window->height() && centredOn(frame, target())
               && window->windowHandle()->frameGeometry() == frame;
    });
    if (centred)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "frame " << describe(frame) << " (client area " << describe(window->geometry())
           << "), centre of " << describe(target()) << " wanted";
}

struct Program {
    const char *name;
    std::function<std::unique_ptr<quay::MainWindow>()> make;
};

void PrintTo(const Program &program, std::ostream *out) { *out << program.name; }

const Program kPrograms[] = {
    {"Quaystand", [] { return std::make_unique<quay::ServerWindow>(0, QHostAddress::LocalHost); }},
    {"Quaydial", [] { return std::make_unique<quay::ClientWindow>(); }},
};

class PlacementTest : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        window = GetParam().make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QRect screenArea() const { return window->screen()->availableGeometry(); }

    // Opens a dialog with open() and checks, while it is open, that its frame is centred on the
    // main window's frame; closes it with Esc.
    void expectDialogCentred(const std::function<void()> &open) {
        ASSERT_TRUE(becomesCentred(window.get(), [this] { return screenArea(); }));
        bool opened = false;
        ModalScript script;
        script.then([&](QWidget *modal) {
            opened = true;
            EXPECT_TRUE(becomesCentred(modal, [this] { return managedFrame(window.get()); }))
                << modal->windowTitle().toStdString();
            pressKey(modal, Qt::Key_Escape);
        });
        open();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(script.finished());
    }

    std::unique_ptr<quay::MainWindow> window;
};

TEST_P(PlacementTest, MainWindowFrameIsCentredOnTheScreen) {
    EXPECT_TRUE(becomesCentred(window.get(), [this] { return screenArea(); }));
}

TEST_P(PlacementTest, SocketInformationFrameIsCentredOnTheMainWindowFrame) {
    expectDialogCentred([this] {
        QTest::mouseDClick(partsOf(*window).socketInformationPicture(), Qt::LeftButton);
    });
}

TEST_P(PlacementTest, AboutBoxFrameIsCentredOnTheMainWindowFrame) {
    expectDialogCentred([this] { partsOf(*window).aboutAction()->trigger(); });
}

// The Find box stays open while its matches are selected in the view: beside the window, it
// covers none of them. Level with the window's top, on its right while the screen has room,
// else on its left.
TEST_P(PlacementTest, FindBoxFrameStandsBesideTheMainWindowFrame) {
    ASSERT_TRUE(becomesCentred(window.get(), [this] { return screenArea(); }));
    const QRect screen = screenArea();
    const struct {
        int left;
        bool onTheRight;
    } kCases[] = {{screen.left() + 100, true}, {screen.right() - 650, false}};
    for (const auto &place : kCases) {
        SCOPED_TRACE(place.left);
        // Asked again while it is elsewhere: the window's own first placement may still be
        // settling on the frame's size and put it back in the middle once.
        ASSERT_TRUE(waitUntil([&] {
            if (managedFrame(window.get()).left() == place.left)
                return true;
            window->move(place.left, screen.top() + 100);
            return false;
        }));
        auto box = std::make_unique<quay::FindBox>(*partsOf(*window).trafficView(), window.get());
        box->showForTyping();
        QRect frame;
        const bool beside = waitUntil([&] {
            frame = managedFrame(box.get());
            const QRect owner = managedFrame(window.get());
            const bool edgeToEdge = place.onTheRight ? frame.left() == owner.right() + 1
                                                     : frame.right() + 1 == owner.left();
            return frame.height() > box->height() && frame.top() == owner.top() && edgeToEdge
                   && box->windowHandle()->frameGeometry() == frame;
        });
        EXPECT_TRUE(beside) << "frame " << describe(frame) << ", window frame "
                            << describe(managedFrame(window.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, PlacementTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
