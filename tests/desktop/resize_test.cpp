// SPDX-License-Identifier: MIT
// The main windows resized, maximised and restored by the window manager, as a user does it with
// the frame's edges and buttons: the traffic view takes the room, the send line and its buttons
// stay at the bottom, and the header band's controls keep their distances from the edges they
// belong to. The requests come from an X connection of their own, as a pager's do.
#include "desktop/window_manager.h"

#include "client/client_window.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "support/window_parts.h"

#include <QMenuBar>
#include <QScreen>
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
};

struct Program {
    const char *name;
    const char *frameName;
    std::function<std::unique_ptr<quay::MainWindow>()> make;
    std::vector<Anchored> header; // the program's own header controls
};

void PrintTo(const Program &program, std::ostream *out) { *out << program.name; }

const Program kPrograms[] = {
    {"Quaystand", "fraIncoming",
     [] { return std::make_unique<quay::ServerWindow>(0, QHostAddress::LocalHost); },
     {{"lblServerPort", Across::StaysLeft, Down::StaysTop},
      {"txtServerPort", Across::StaysLeft, Down::StaysTop},
      {"cmdSave", Across::StaysLeft, Down::StaysTop},
      {"lblNotListening", Across::StaysLeft, Down::StaysTop},
      {"cmdDisconnect", Across::FollowsRight, Down::StaysTop}}},
    {"Quaydial", "fraData", [] { return std::make_unique<quay::ClientWindow>(); },
     {{"lblServer", Across::StaysLeft, Down::StaysTop},
      {"txtServer", Across::StaysLeft, Down::StaysTop},
      {"lblPort", Across::StaysLeft, Down::StaysTop},
      {"txtPort", Across::StaysLeft, Down::StaysTop},
      {"lblFailureReason", Across::Stretches, Down::StaysTop},
      {"cmdConnect", Across::FollowsRight, Down::StaysTop},
      {"cmdDisconnect", Across::FollowsRight, Down::StaysTop}}},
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

    static testing::AssertionResult showFramed(quay::MainWindow *shown) {
        shown->show();
        if (!QTest::qWaitForWindowExposed(shown))
            return testing::AssertionFailure() << "the window was not shown";
        // Framed and centred on the screen, where the program puts its frame once the window
        // manager has made it: from then on the window is the user's.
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
            << "client area " << clientAreaSize().width() << "x" << clientAreaSize().height();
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

INSTANTIATE_TEST_SUITE_P(BothPrograms, ResizeTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
