// SPDX-License-Identifier: MIT
// The main windows resized, maximised and restored by the window manager, as a user does it with
// the frame's edges and buttons: the traffic view takes the room, the send line and its buttons
// stay at the bottom, and the header band's controls keep their distances from the edges they
// belong to; the boxes placed by the window follow it. The requests come from an X connection
// of their own, as a pager's do.
#include "desktop/window_manager.h"

#include "client/client_window.h"
#include "jobs/job.h"
#include "jobs/job_progress.h"
#include "network/socket_control.h"
#include "mainwindow/find_box.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "support/window_parts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace quay::test;

namespace {

constexpr QSize kOpeningSize(600, 448); // the client area, below the menu bar

std::string describe(const QRect &rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+"
           + std::to_string(rect.x()) + "+" + std::to_string(rect.y());
}

// How a control's place changes as its window grows, across and down.
enum class Across { StaysLeft, FollowsRight, Stretches };
enum class Down { StaysTop, FollowsBottom, Stretches };

struct Anchored {
    const char *name;
    Across across;
    Down down;
};

// The controls both windows have. The frame's children follow the frame, which grows as the
// window does.
const std::vector<Anchored> kShared = {
    {"shpHeader", Across::Stretches, Down::StaysTop},
    {"imgSocketInformation", Across::FollowsRight, Down::StaysTop},
    {"shpStatus", Across::FollowsRight, Down::StaysTop},
    {"frame", Across::Stretches, Down::Stretches},
    {"txtData", Across::Stretches, Down::Stretches},
    {"cmbSend", Across::Stretches, Down::FollowsBottom},
    {"cmdSend", Across::FollowsRight, Down::FollowsBottom},
    {"cmdSendCRLF", Across::FollowsRight, Down::FollowsBottom},
    {"lblTls", Across::FollowsRight, Down::StaysTop},
    {"lblRepeating", Across::FollowsRight, Down::StaysTop},
    {"cmdStopRepeating", Across::FollowsRight, Down::StaysTop},
};

struct Program {
    const char *name;
    const char *frameName;
    std::function<std::unique_ptr<quay::MainWindow>()> make;
    std::vector<Anchored> header; // the program's own header controls
    // A connection made and ended, which changes what the header band shows.
    std::function<void(quay::MainWindow &)> connectAndEnd;
};

bool connected(const quay::MainWindow &window) {
    return window.socket().state() == quay::SocketControl::Connected;
}

// A peer connects to Quaystand and goes.
void peerComesAndGoes(quay::MainWindow &window) {
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, quint16(window.socket().localPort()));
    ASSERT_TRUE(waitUntil([&] { return connected(window); }));
    peer.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] {
        return window.socket().state() == quay::SocketControl::Listening;
    }));
}

// Quaydial connects to a server and disconnects.
void connectAndDisconnect(quay::MainWindow &window) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto parts = partsOf(static_cast<quay::ClientWindow &>(window));
    parts.hostBox()->setText(QStringLiteral("127.0.0.1"));
    parts.portBox()->setText(QString::number(server.serverPort()));
    parts.connectButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return connected(window) && parts.disconnectButton()->isVisible();
    }));
    parts.disconnectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return parts.connectButton()->isVisible(); }));
}

void PrintTo(const Program &program, std::ostream *out) { *out << program.name; }

const Program kPrograms[] = {
    {"Quaystand", "fraIncoming",
     [] { return std::make_unique<quay::ServerWindow>(0, QHostAddress::LocalHost); },
     {{"lblServerPort", Across::StaysLeft, Down::StaysTop},
      {"txtServerPort", Across::StaysLeft, Down::StaysTop},
      {"cmdSave", Across::StaysLeft, Down::StaysTop},
      {"lblNotListening", Across::StaysLeft, Down::StaysTop},
      {"cmdDisconnect", Across::FollowsRight, Down::StaysTop}},
     peerComesAndGoes},
    {"Quaydial", "fraData", [] { return std::make_unique<quay::ClientWindow>(); },
     {{"lblServer", Across::StaysLeft, Down::StaysTop},
      {"txtServer", Across::StaysLeft, Down::StaysTop},
      {"lblPort", Across::StaysLeft, Down::StaysTop},
      {"txtPort", Across::StaysLeft, Down::StaysTop},
      {"lblFailureReason", Across::Stretches, Down::StaysTop},
      {"cmdConnect", Across::FollowsRight, Down::StaysTop},
      {"cmdDisconnect", Across::FollowsRight, Down::StaysTop}},
     connectAndDisconnect},
};

QRect grown(const QRect &start, const Anchored &control, QSize growth) {
    QRect place = start;
    if (control.across == Across::FollowsRight)
        place.translate(growth.width(), 0);
    else if (control.across == Across::Stretches)
        place.setWidth(start.width() + growth.width());
    if (control.down == Down::FollowsBottom)
        place.translate(0, growth.height());
    else if (control.down == Down::Stretches)
        place.setHeight(start.height() + growth.height());
    return place;
}

// Shows the window and waits until it is framed and centred on the screen, where the program puts
// its frame once the window manager has made it: from then on the window is the user's.
testing::AssertionResult showFramed(quay::MainWindow *shown) {
    shown->show();
    if (!QTest::qWaitForWindowExposed(shown))
        return testing::AssertionFailure() << "the window was not shown";
    const auto placed = [&] {
        const QRect frame = managedFrame(shown);
        const QPoint off = frame.center() - shown->screen()->availableGeometry().center();
        return frame.height() > shown->height() && std::abs(off.x()) <= 1
               && std::abs(off.y()) <= 1 && shown->windowHandle()->frameGeometry() == frame;
    };
    if (!waitUntil(placed, 20000))
        return testing::AssertionFailure() << "the window was not framed and placed";
    return testing::AssertionSuccess();
}

class ResizeTest : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        window = GetParam().make();
        ASSERT_TRUE(showFramed(window.get()));
        controls = kShared;
        controls.insert(controls.end(), GetParam().header.begin(), GetParam().header.end());
        for (const Anchored &control : controls)
            startPlaces[control.name] = widget(control)->geometry();
    }

    QWidget *widget(const Anchored &control) const {
        const QString name = QString::fromLatin1(control.name) == u"frame"
                                 ? QString::fromLatin1(GetParam().frameName)
                                 : QString::fromLatin1(control.name);
        return window->findChild<QWidget *>(name);
    }

    QSize clientAreaSize() const { return partsOf(*window).clientArea()->size(); }

    // The window's size for a client area of this size: the menu bar above it.
    QSize windowSizeFor(QSize clientArea) const {
        return clientArea + QSize(0, window->menuBar()->height());
    }

    // Waits until the client area has the size; then every control must sit where its edges put
    // it for that size.
    void expectLaidOutFor(QSize clientArea) {
        ASSERT_TRUE(waitUntil([&] { return clientAreaSize() == clientArea; }))
            << "client area " << describe(QRect(QPoint(), clientAreaSize())) << ", window "
            << describe(window->geometry()) << ", frame " << describe(managedFrame(window.get()));
        const QSize growth = clientArea - kOpeningSize;
        for (const Anchored &control : controls) {
            const QRect wanted = grown(startPlaces.at(control.name), control, growth);
            EXPECT_EQ(widget(control)->geometry(), wanted)
                << control.name << " at " << describe(widget(control)->geometry()) << ", "
                << describe(wanted) << " wanted";
        }
    }

    std::unique_ptr<quay::MainWindow> window;
    std::vector<Anchored> controls;
    std::map<std::string, QRect> startPlaces;
};

TEST_P(ResizeTest, WindowOpensAtTheLayoutsSizeWhichIsItsLeast) {
    EXPECT_EQ(clientAreaSize(), kOpeningSize);
    EXPECT_EQ(window->minimumSize(), windowSizeFor(kOpeningSize));
    EXPECT_EQ(window->size(), window->minimumSize());
    const QStringList offered = allowedActions(window.get());
    for (const char *action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_MINIMIZE"})
        EXPECT_TRUE(offered.contains(QString::fromLatin1(action)))
            << action << " not in " << offered.join(u' ').toStdString();
}

TEST_P(ResizeTest, ViewGrowsAndControlsKeepTheirEdges) {
    for (const QSize size : {QSize(900, 700), QSize(1000, 448), QSize(600, 800), QSize(601, 449),
                             kOpeningSize}) {
        SCOPED_TRACE(describe(QRect(QPoint(), size)));
        requestWindowSize(window.get(), windowSizeFor(size));
        expectLaidOutFor(size);
    }
}

// What a connection shows and hides in the header band keeps its edges too.
TEST_P(ResizeTest, ControlsKeepTheirEdgesThroughAConnection) {
    requestWindowSize(window.get(), windowSizeFor({900, 700}));
    expectLaidOutFor({900, 700});
    GetParam().connectAndEnd(*window);
    expectLaidOutFor({900, 700});
    requestWindowSize(window.get(), windowSizeFor({700, 500}));
    expectLaidOutFor({700, 500});
    requestWindowSize(window.get(), windowSizeFor(kOpeningSize));
    expectLaidOutFor(kOpeningSize);
}

TEST_P(ResizeTest, WindowIsNeverSmallerThanTheLayout) {
    requestWindowSize(window.get(), windowSizeFor({800, 600}));
    expectLaidOutFor({800, 600});
    const struct {
        QSize asked;
        QSize given;
    } kCases[] = {{{300, 200}, kOpeningSize}, {{500, 700}, {600, 700}}, {{900, 100}, {900, 448}}};
    for (const auto &size : kCases) {
        SCOPED_TRACE(describe(QRect(QPoint(), size.asked)));
        requestWindowSize(window.get(), windowSizeFor(size.asked));
        expectLaidOutFor(size.given);
    }
}

TEST_P(ResizeTest, MaximisedItFillsTheScreensAreaAndRestoredItIsAsBefore) {
    requestMaximized(window.get(), true);
    const QRect screen = window->screen()->availableGeometry();
    QRect frame;
    EXPECT_TRUE(waitUntil([&] {
        frame = managedFrame(window.get());
        return window->isMaximized() && frame == screen
               && window->windowHandle()->frameGeometry() == frame;
    })) << "frame " << describe(frame) << ", screen area " << describe(screen);
    const QSize maximised = clientAreaSize();
    EXPECT_GT(maximised.width(), kOpeningSize.width());
    EXPECT_GT(maximised.height(), kOpeningSize.height());
    expectLaidOutFor(maximised);

    requestMaximized(window.get(), false);
    EXPECT_TRUE(waitUntil([&] { return !window->isMaximized(); }));
    expectLaidOutFor(kOpeningSize);
}

// Nothing of a window's size outlives it: the next one opens as the layout is.
TEST_P(ResizeTest, NextWindowOpensAtTheLayoutsSize) {
    requestWindowSize(window.get(), windowSizeFor({900, 700}));
    expectLaidOutFor({900, 700});
    window.reset();
    window = GetParam().make();
    ASSERT_TRUE(showFramed(window.get()));
    expectLaidOutFor(kOpeningSize);
}

// The Find box stands beside the window, where it hides none of the view: it stays there as the
// window is resized, maximised (no room beside it then: over the window's middle) and restored,
// until the user moves it.
TEST_P(ResizeTest, FindBoxFollowsTheWindowUntilTheUserMovesIt) {
    const QRect screen = window->screen()->availableGeometry();
    const QPoint windowPlace = screen.topLeft() + QPoint(50, 50);
    window->move(windowPlace);
    ASSERT_TRUE(waitUntil([&] { return managedFrame(window.get()).topLeft() == windowPlace; }));
    auto box = std::make_unique<quay::FindBox>(*partsOf(*window).trafficView(), window.get());
    box->showForTyping();
    QRect boxFrame;
    QRect windowFrame;
    const auto boxStands = [&](const std::function<bool()> &where) {
        return waitUntil([&] {
            boxFrame = managedFrame(box.get());
            windowFrame = managedFrame(window.get());
            return boxFrame.height() > box->height() && where();
        });
    };
    const auto onTheRight = [&] {
        return boxFrame.left() == windowFrame.right() + 1 && boxFrame.top() == windowFrame.top();
    };
    // Maximised, the window loses its frame's borders; Qt may learn of that only after the box
    // has followed the new size: the box may be off the middle by those borders.
    const auto overTheMiddle = [&] {
        const QPoint off = boxFrame.center() - windowFrame.center();
        return std::abs(off.x()) <= 3 && std::abs(off.y()) <= 3;
    };
    const auto frames = [&] {
        return "box " + describe(boxFrame) + ", window " + describe(windowFrame);
    };
    ASSERT_TRUE(boxStands(onTheRight)) << frames();

    requestWindowSize(window.get(), windowSizeFor({700, 500}));
    expectLaidOutFor({700, 500});
    EXPECT_TRUE(boxStands(onTheRight)) << "resized: " << frames();

    requestMaximized(window.get(), true);
    ASSERT_TRUE(waitUntil([&] { return managedFrame(window.get()) == screen; }));
    EXPECT_TRUE(boxStands(overTheMiddle)) << "maximised: " << frames();

    requestMaximized(window.get(), false);
    expectLaidOutFor({700, 500});
    EXPECT_TRUE(boxStands(onTheRight)) << "restored: " << frames();

    const QPoint chosen = screen.topLeft() + QPoint(20, screen.height() - 200);
    requestFrameMove(box.get(), chosen);
    ASSERT_TRUE(boxStands([&] {
        return boxFrame.topLeft() == chosen && box->windowHandle()->frameGeometry() == boxFrame;
    })) << frames();
    const QPoint moved = box->pos();
    requestWindowSize(window.get(), windowSizeFor({800, 600}));
    expectLaidOutFor({800, 600});
    QCoreApplication::processEvents(); // what the window's new size set off
    EXPECT_EQ(box->pos(), moved);
    EXPECT_TRUE(boxStands([&] { return boxFrame.topLeft() == chosen; })) << frames();
}

// A job's progress window stands over the middle of its window, which the user may resize or
// maximise while the job runs.
TEST_P(ResizeTest, ProgressWindowStaysOverTheMiddleOfTheWindow) {
    // A job that runs until it is cancelled.
    class Endless : public quay::Job {
    public:
        void cancel() override { finish(Outcome::Cancelled); }
    } job;
    const QPointer<QWidget> progress = new quay::JobProgress(
        job, {.objectName = QStringLiteral("frmProgress"), .title = QStringLiteral("Saving"),
              .label = QStringLiteral("Saving...")},
        window.get());
    QRect progressFrame;
    QRect windowFrame;
    // Maximised, the window loses its frame's borders, which Qt may learn of later than its size.
    const auto overTheMiddle = [&](int tolerance) {
        return waitUntil([&] {
            progressFrame = managedFrame(progress);
            windowFrame = managedFrame(window.get());
            const QPoint off = progressFrame.center() - windowFrame.center();
            return progressFrame.height() > progress->height() && std::abs(off.x()) <= tolerance
                   && std::abs(off.y()) <= tolerance;
        });
    };
    const auto frames = [&] {
        return "progress " + describe(progressFrame) + ", window " + describe(windowFrame);
    };
    ASSERT_TRUE(overTheMiddle(1)) << frames();

    requestWindowSize(window.get(), windowSizeFor({900, 700}));
    expectLaidOutFor({900, 700});
    EXPECT_TRUE(overTheMiddle(1)) << "resized: " << frames();
    requestMaximized(window.get(), true);
    ASSERT_TRUE(waitUntil([&] { return window->isMaximized(); }));
    EXPECT_TRUE(overTheMiddle(3)) << "maximised: " << frames();
    requestMaximized(window.get(), false);
    expectLaidOutFor({900, 700});
    EXPECT_TRUE(overTheMiddle(1)) << "restored: " << frames();

    job.cancel();
    EXPECT_TRUE(waitUntil([&] { return progress.isNull(); }));
}

// Quaydial's failure line takes the room the band gains: more of the reason shows, all of it where
// it fits; back at the opening size it is cut short again.
TEST(FailureLineResizeTest, WiderBandShowsMoreOfTheReason) {
    quay::ClientWindow window;
    ASSERT_TRUE(showFramed(&window));
    const auto parts = partsOf(window);
    parts.hostBox()->setText(QStringLiteral("local\thost")); // no host name can hold a tab
    parts.connectButton()->click();
    QLabel *line = parts.failureLine();
    ASSERT_TRUE(waitUntil([&] { return line->isVisible() && !line->toolTip().isEmpty(); }, 12000));
    const QString reason = line->toolTip();
    ASSERT_TRUE(line->text().endsWith(QChar(0x2026))) << reason.toStdString();

    const int menuBar = window.menuBar()->height();
    requestWindowSize(&window, kOpeningSize + QSize(500, menuBar));
    EXPECT_TRUE(waitUntil([&] { return line->text() == reason; })) << line->text().toStdString();
    requestWindowSize(&window, kOpeningSize + QSize(0, menuBar));
    EXPECT_TRUE(waitUntil([&] { return line->text().endsWith(QChar(0x2026)); }))
        << line->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ResizeTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
