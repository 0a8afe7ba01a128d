// Where the windows appear with a window manager framing them: the main windows' whole frames
// centred on the screen, the two dialogs' frames centred on the main window's frame. Frames are
// read from the X server, as the user sees them.
#include "desktop/window_manager.h"

#include "client/client_window.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "windows/about_dialog.h"
#include "support/modal_script.h"
#include "windows/socket_information_dialog.h"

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

std::string Describe(const QRect &rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+"
           + std::to_string(rect.x()) + "+" + std::to_string(rect.y());
}

// Integer halves may round either way: one pixel off is centred.
bool CentredOn(const QRect &frame, const QRect &target) {
    const QPoint off = frame.center() - target.center();
    return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

// Waits until the window's managed frame is centred on target(); reports where it was.
testing::AssertionResult BecomesCentred(const QWidget *window,
                                        const std::function<QRect()> &target) {
    QRect frame;
    const bool centred = WaitUntil([&] {
        frame = ManagedFrame(window);
        // Framed: the window manager's frame is larger than the client area; and the program
        // knows its frame where the X server has it.
        return frame.height() > window->height() && CentredOn(frame, target())
               && window->windowHandle()->frameGeometry() == frame;
    });
    if (centred)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "frame " << Describe(frame) << " (client area " << Describe(window->geometry())
           << "), centre of " << Describe(target()) << " wanted";
}

struct Program {
    const char *name;
    std::function<std::unique_ptr<quay::MainWindow>()> make;
};

void PrintTo(const Program &program, std::ostream *out) { *out << program.name; }

const Program kPrograms[] = {
    {"Quaystand", [] { return std::make_unique<quay::ServerWindow>(FreePort()); }},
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
    void ExpectDialogCentred(const std::function<void()> &open) {
        ASSERT_TRUE(BecomesCentred(window.get(), [this] { return screenArea(); }));
        bool opened = false;
        ModalScript script;
        script.then([&](QWidget *modal) {
            opened = true;
            EXPECT_TRUE(BecomesCentred(modal, [this] { return ManagedFrame(window.get()); }))
                << modal->windowTitle().toStdString();
            PressKey(modal, Qt::Key_Escape);
        });
        open();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(script.finished());
    }

    std::unique_ptr<quay::MainWindow> window;
};

TEST_P(PlacementTest, MainWindowFrameIsCentredOnTheScreen) {
    EXPECT_TRUE(BecomesCentred(window.get(), [this] { return screenArea(); }));
}

TEST_P(PlacementTest, SocketInformationFrameIsCentredOnTheMainWindowFrame) {
    ExpectDialogCentred([this] { QTest::mouseDClick(window->imgSocketInformation, Qt::LeftButton); });
}

TEST_P(PlacementTest, AboutBoxFrameIsCentredOnTheMainWindowFrame) {
    ExpectDialogCentred([this] { window->mnuHelpAbout->trigger(); });
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, PlacementTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
