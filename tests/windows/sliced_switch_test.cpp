// SPDX-License-Identifier: MIT
// A View switch on more received data than one slice of work: made between turns of the event
// loop, it shows exactly what the switch made in one go shows, and what happens meanwhile
// (another switch, an arrival, Clear Window) comes out as it would without slices.
#include "server/server_fixture.h"
#include "support/bytes.h"
#include "support/window_parts.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

#include <functional>

using quay::MainWindow;
using quay::TrafficView;
using namespace quay::test;

namespace {

// The bytes of a few slices: random bytes, ANSI sequences, markers' look-alikes and lines.
std::string mixedBytes() {
    std::string bytes = randomBytes(1 << 20);
    for (int i = 0; bytes.size() < (2u << 20); ++i)
        bytes += i % 3 == 0 ? "\x1b[1;3" + std::to_string(i % 8) + "mred\x1b[0m CHR(" : "text) line\r\n";
    return bytes + "CH\x1b[";
}

class SlicedSwitchTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
        peerSends(*peer, mixedBytes());
    }

    // What the view shows now.
    struct Shown {
        std::string text;
        std::vector<TrafficView::ColorRun> runs;
        std::int64_t lines;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const {
        return {partsOf(*window).trafficView()->text(), partsOf(*window).trafficView()->colorRuns(),
                partsOf(*window).trafficView()->lineCount()};
    }

    // A switch done a step per turn of the event loop, to its end; it must take several turns.
    void switchInSlices(const std::function<void()> &switchOver) {
        window->conversation().setReRenderSliceNanoseconds(0);
        switchOver();
        EXPECT_TRUE(window->reRendering());
        EXPECT_FALSE(partsOf(*window).trafficView()->isDisplayVisible());
        ASSERT_TRUE(waitUntil([&] { return !window->reRendering(); }, 60000));
        EXPECT_TRUE(partsOf(*window).trafficView()->isDisplayVisible());
        EXPECT_EQ(partsOf(*window).trafficView()->selStart(), partsOf(*window).trafficView()->length());
    }
    // The view as a switch made in one go shows it with the options as they stand.
    Shown shownInOneGo() {
        window->conversation().setReRenderSliceNanoseconds(std::int64_t{1} << 62);
        partsOf(*window).hideAnsiAction()->trigger();
        partsOf(*window).hideAnsiAction()->trigger();
        EXPECT_FALSE(window->reRendering());
        return shown();
    }

    std::unique_ptr<QTcpSocket> peer;
};

struct Switch {
    const char *name;
    QAction *(MainWindowParts::*option)() const;
};

class SlicedSwitchOptionTest : public SlicedSwitchTest,
                               public testing::WithParamInterface<Switch> {};

TEST_P(SlicedSwitchOptionTest, ShowsWhatTheSwitchInOneGoShows) {
    QAction *option = (partsOf(*window).*GetParam().option)();
    for (int round = 0; round < 2; ++round) { // on, then off again
        SCOPED_TRACE(round == 0 ? "switched on" : "switched off");
        ASSERT_NO_FATAL_FAILURE(switchInSlices([&] { option->trigger(); }));
        const Shown sliced = shown();
        EXPECT_EQ(option->isChecked(), round == 0);
        EXPECT_EQ(sliced, shownInOneGo());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SlicedSwitchOptionTest,
    testing::Values(Switch{"HideAnsiCodes", &MainWindowParts::hideAnsiAction},
                    Switch{"HideCharacterCodes", &MainWindowParts::hideCharCodesAction},
                    Switch{"ShowTimes", &MainWindowParts::showTimesAction},
                    Switch{"ShowSentData", &MainWindowParts::showSentDataAction}),
    [](const testing::TestParamInfo<Switch> &info) { return info.param.name; });

// A second switch while the first is under way: both options end up on, and the view shows
// what they show together.
TEST_F(SlicedSwitchTest, SecondSwitchDuringOneEndsInTheStateOfBoth) {
    ASSERT_NO_FATAL_FAILURE(switchInSlices([&] {
        partsOf(*window).hideAnsiAction()->trigger();
        ASSERT_TRUE(window->reRendering());
        ASSERT_TRUE(waitUntil([&] { return partsOf(*window).trafficView()->length() > 0; }));
        partsOf(*window).hideCharCodesAction()->trigger();
    }));
    EXPECT_TRUE(partsOf(*window).hideAnsiAction()->isChecked());
    EXPECT_TRUE(partsOf(*window).hideCharCodesAction()->isChecked());
    const Shown sliced = shown();
    EXPECT_EQ(sliced, shownInOneGo());
}

// Bytes that arrive during a switch wait in the socket, and are taken in after it as an
// arrival with the new options.
TEST_F(SlicedSwitchTest, ArrivalDuringASwitchIsShownAfterIt) {
    const std::size_t before = window->conversation().receivedBytes().size();
    window->conversation().setReRenderSliceNanoseconds(0);
    partsOf(*window).hideCharCodesAction()->trigger();
    ASSERT_TRUE(window->reRendering());
    peer->write("\x01tail\x1b[m", 8);
    peer->flush();
    // Nothing is taken in while the switch is under way.
    while (window->reRendering()) {
        QCoreApplication::processEvents();
        ASSERT_EQ(window->conversation().receivedBytes().size(), before);
    }
    ASSERT_TRUE(waitUntil([&] { return window->conversation().receivedBytes().size() == before + 8; }));
    const std::string text = partsOf(*window).trafficView()->text();
    EXPECT_EQ(text.substr(text.size() - 6), "tail[m"); // Hide Character Codes drops 1 and ESC
    EXPECT_TRUE(partsOf(*window).trafficView()->isDisplayVisible());
}

// Clear Window during a switch ends it: the view is empty and shown, and reading goes on.
TEST_F(SlicedSwitchTest, ClearWindowDuringASwitchEndsIt) {
    window->conversation().setReRenderSliceNanoseconds(0);
    partsOf(*window).hideAnsiAction()->trigger();
    ASSERT_TRUE(window->reRendering());
    QCoreApplication::processEvents();
    partsOf(*window).clearWindowAction()->trigger();
    EXPECT_FALSE(window->reRendering());
    EXPECT_TRUE(partsOf(*window).trafficView()->isDisplayVisible());
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "");
    EXPECT_EQ(window->conversation().receivedBytes(), "");
    EXPECT_TRUE(partsOf(*window).hideAnsiAction()->isChecked());

    peerSends(*peer, "\x02z");
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "CHR(2)z");
    EXPECT_EQ(partsOf(*window).trafficView()->length(), 7);
}

// A send during a switch with Show Sent Data on: the switch starts over, and the send stands
// in its place after everything received, in the sent colour, as a switch in one go shows it.
TEST_F(SlicedSwitchTest, SendDuringASwitchShowsInItsPlace) {
    partsOf(*window).showSentDataAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !window->reRendering(); }, 60000));
    window->conversation().setReRenderSliceNanoseconds(0);
    partsOf(*window).hideAnsiAction()->trigger();
    ASSERT_TRUE(window->reRendering());
    QCoreApplication::processEvents();
    partsOf(*window).sendLine()->setEditText(QStringLiteral("hi"));
    partsOf(*window).sendCrLfButton()->click();
    EXPECT_EQ(peerReceives(*peer, 4), "hi\r\n");
    ASSERT_TRUE(waitUntil([&] { return !window->reRendering(); }, 60000));
    EXPECT_EQ(window->conversation().sentBytes(), "hi\r\n");
    const Shown sliced = shown();
    const std::string shownSend = "hiCHR(13)CHR(10)\r\n";
    EXPECT_EQ(sliced.text.substr(sliced.text.size() - shownSend.size()), shownSend);
    EXPECT_EQ(sliced.runs.back().color, MainWindow::kSentTextColor);
    EXPECT_EQ(sliced, shownInOneGo());
}

// Closing the window during a switch leaves nothing running on what it held.
TEST_F(SlicedSwitchTest, ClosingTheWindowDuringASwitchIsSafe) {
    window->conversation().setReRenderSliceNanoseconds(0);
    partsOf(*window).showTimesAction()->trigger();
    ASSERT_TRUE(window->reRendering());
    QCoreApplication::processEvents();
    window.reset();
    QCoreApplication::processEvents();
}

} // namespace
