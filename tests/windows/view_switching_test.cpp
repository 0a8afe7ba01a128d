// SPDX-License-Identifier: MIT
// The two View options: the filters on arriving chunks and the re-render of the raw buffer.
#include "server/server_fixture.h"
#include "support/bytes.h"
#include "support/window_parts.h"

#include <QAction>

using quay::MainWindow;
using quay::TrafficView;
using namespace quay::test;

namespace {

// Checks the two View options end to end: a connected peer sends bytes, the options are toggled
// through their actions, and the text, colour runs, shownLength and receivedBytes of the window
// are compared. A chunk is filtered by itself on arrival, while a toggle filters the whole raw
// buffer again, so the same bytes can give different text by the two routes.
class ViewSwitchingTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
    }
    // trigger() flips a checkable action, so a second call on the same option clears it.
    void tick(QAction *option) { option->trigger(); }

    // Owned by the fixture and kept open for the whole test; it is destroyed after TearDown but
    // before the base fixture's members.
    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(ViewSwitchingTest, HidingAnsiAndShowingItAgainGivesBackTheChunkBuiltView) {
    peerSends(*peer, "\x1b[1mA\r\n");
    peerSends(*peer, "B\x07\xff" "CHR(9)");
    auto *view = partsOf(*window).trafficView();
    const std::string builtText = view->text();
    const auto builtRuns = view->colorRuns();

    tick(partsOf(*window).hideAnsiAction());
    EXPECT_TRUE(partsOf(*window).hideAnsiAction()->isChecked());
    EXPECT_EQ(view->text(), "ACHR(13)CHR(10)\r\nBCHR(7)CHR(255)CHR(9)");

    tick(partsOf(*window).hideAnsiAction());
    EXPECT_FALSE(partsOf(*window).hideAnsiAction()->isChecked());
    EXPECT_EQ(view->text(), builtText);
    EXPECT_EQ(view->colorRuns(), builtRuns);
    EXPECT_EQ(view->length(), static_cast<std::int64_t>(builtText.size()));
    EXPECT_TRUE(view->isDisplayVisible());
}

// Hide Character Codes hides each telnet command by its own length, and a command split across
// two arrivals as one, as the arrivals come and after a re-render alike.
TEST_F(ViewSwitchingTest, TelnetCommandsSplitAcrossArrivalsAreHiddenByTheirOwnLength) {
    struct Stream {
        const char *name;
        std::string bytes;
        std::string hidden;
    };
    const Stream streams[] = {
        {"commands among data",
         bytesOf({'A', 255, 240, 'B', 'C', 'D', 255, 241, 'E', 'F', 'G', 255, 255, 'H', 'I', 'J',
                  255, 249, 'K', 'L', 'M', 13, 10}),
         "ABCDEFGHIJKLM\r\n"},
        {"a telnet login",
         bytesOf({255, 251, 24, 255, 251, 31, 255, 250, 31, 0, 80, 0, 24, 255, 240, 255, 250, 24,
                  0, 'X', 'T', 'E', 'R', 'M', 255, 240})
             + "guest\r\n",
         "guest\r\n"},
    };
    tick(partsOf(*window).hideCharCodesAction());
    ASSERT_TRUE(partsOf(*window).hideCharCodesAction()->isChecked());
    auto *view = partsOf(*window).trafficView();
    for (const Stream &stream : streams) {
        for (std::size_t split = 1; split < stream.bytes.size(); ++split) {
            SCOPED_TRACE(testing::Message() << stream.name << ", split at " << split);
            partsOf(*window).clearWindowAction()->trigger();
            peerSends(*peer, stream.bytes.substr(0, split));
            peerSends(*peer, stream.bytes.substr(split));
            EXPECT_EQ(view->text(), stream.hidden);
            const std::vector<TrafficView::ColorRun> oneColour = {
                {0, static_cast<std::int64_t>(stream.hidden.size()), MainWindow::kDisplayTextColor}};
            EXPECT_EQ(view->colorRuns(), oneColour);

            // Re-rendered twice through Hide ANSI Codes: the whole buffer, framed the same.
            tick(partsOf(*window).hideAnsiAction());
            EXPECT_EQ(view->text(), stream.hidden);
            tick(partsOf(*window).hideAnsiAction());
            EXPECT_EQ(view->text(), stream.hidden);
        }
    }
}

TEST_F(ViewSwitchingTest, EscapeSequenceSplitOverChunksIsRemovedOnlyByARerender) {
    tick(partsOf(*window).hideAnsiAction());
    peerSends(*peer, "x\x1b[3");
    peerSends(*peer, "1mY");
    auto *view = partsOf(*window).trafficView();
    EXPECT_EQ(view->text(), "xCHR(27)[31mY");

    // Re-render through the other option: ticking and clearing Hide Character Codes.
    tick(partsOf(*window).hideCharCodesAction());
    EXPECT_EQ(view->text(), "xY");
    tick(partsOf(*window).hideCharCodesAction());
    EXPECT_FALSE(partsOf(*window).hideCharCodesAction()->isChecked());
    EXPECT_EQ(view->text(), "xY");
}

TEST_F(ViewSwitchingTest, HideCharacterCodesKeeps127AndDrops128) {
    tick(partsOf(*window).hideCharCodesAction());
    peerSends(*peer, "\x7f\x80\x81\r\n\x01");
    auto *view = partsOf(*window).trafficView();
    EXPECT_EQ(view->text(), "\x7f\x81\r\n");
    // Clearing it brings the markers back, grey, for everything received.
    tick(partsOf(*window).hideCharCodesAction());
    EXPECT_EQ(view->text(), "CHR(127)CHR(128)CHR(129)CHR(13)CHR(10)\r\nCHR(1)");
    EXPECT_EQ(view->colorRuns(0, 1).at(0).color, MainWindow::kMarkerColor);
    EXPECT_EQ(view->colorRuns(38, 1).at(0).color, MainWindow::kDisplayTextColor); // the CR LF break
}

TEST_F(ViewSwitchingTest, NewChunksFollowTheOptionsAsTheyStand) {
    peerSends(*peer, "\x1b[2J" "a");
    tick(partsOf(*window).hideAnsiAction());
    peerSends(*peer, "\x1b[2J" "b\x1b" "7");
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "abCHR(27)7");
    EXPECT_EQ(partsOf(*window).trafficView()->colorRuns(2, 1).at(0).color,
              MainWindow::kMarkerColor);
}

TEST_F(ViewSwitchingTest, ToggleOnAnEmptyBufferLeavesAnEmptyView) {
    tick(partsOf(*window).hideAnsiAction());
    tick(partsOf(*window).hideCharCodesAction());
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "");
    EXPECT_EQ(partsOf(*window).trafficView()->length(), 0);
}

TEST_F(ViewSwitchingTest, ClearWindowEmptiesViewAndBufferButKeepsTheOptions) {
    auto *view = partsOf(*window).trafficView();
    tick(partsOf(*window).hideAnsiAction());
    peerSends(*peer, "old\x01");
    partsOf(*window).clearWindowAction()->trigger();
    EXPECT_EQ(view->text(), "");
    EXPECT_EQ(window->conversation().receivedBytes(), "");
    EXPECT_EQ(view->length(), 0);
    EXPECT_TRUE(partsOf(*window).hideAnsiAction()->isChecked());

    // The next chunk starts at position 0 and its markers are grey exactly.
    peerSends(*peer, "\x02z");
    EXPECT_EQ(view->text(), "CHR(2)z");
    const std::vector<TrafficView::ColorRun> runs = {{0, 6, MainWindow::kMarkerColor},
                                                     {6, 1, MainWindow::kDisplayTextColor}};
    EXPECT_EQ(view->colorRuns(), runs);
}

// After a large take-in the buffers are given back off the window's thread: the view is empty at
// once, and the next arrival is taken in and shown from position 0, byte for byte.
TEST_F(ViewSwitchingTest, ClearWindowAfterALargeTakeInTakesTheNextArrival) {
    const std::string flood = randomBytes(std::size_t{64} << 20);
    peer->write(flood.data(), static_cast<qint64>(flood.size()));
    // A sanitized build on a busy machine takes a flood in many times slower than a user's build.
    ASSERT_TRUE(waitUntil([&] { return window->conversation().receivedBytes().size() >= flood.size(); }, 120000));
    partsOf(*window).clearWindowAction()->trigger();
    EXPECT_EQ(partsOf(*window).trafficView()->length(), 0);
    EXPECT_EQ(window->conversation().receivedBytes(), "");
    EXPECT_EQ(partsOf(*window).trafficView()->length(), 0);
    peerSends(*peer, "\x02z");
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "CHR(2)z");
    EXPECT_EQ(window->conversation().receivedBytes(), "\x02z");
    EXPECT_EQ(partsOf(*window).trafficView()->length(), 7);
}

} // namespace
