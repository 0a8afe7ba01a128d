// The two View options: the filters on arriving chunks and the re-render of the raw buffer.
#include "server/server_fixture.h"

#include <QAction>

using quay::MainWindow;
using quay::TrafficView;
using namespace quay::test;

namespace {

class ViewSwitchingTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = ConnectPeer();
    }
    void Tick(QAction *option) { option->trigger(); }

    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(ViewSwitchingTest, HidingAnsiAndShowingItAgainGivesBackTheChunkBuiltView) {
    PeerSends(*peer, "\x1b[1mA\r\n");
    PeerSends(*peer, "B\x07\xff" "CHR(9)");
    const std::string builtText = window->txtData->text();
    const auto builtRuns = window->txtData->colorRuns();

    Tick(window->mnuViewHideAnsi);
    EXPECT_TRUE(window->mnuViewHideAnsi->isChecked());
    EXPECT_EQ(window->txtData->text(), "ACHR(13)CHR(10)\r\nBCHR(7)CHR(255)CHR(9)");
    EXPECT_EQ(window->lngShownLength, window->txtData->length());

    Tick(window->mnuViewHideAnsi);
    EXPECT_FALSE(window->mnuViewHideAnsi->isChecked());
    EXPECT_EQ(window->txtData->text(), builtText);
    EXPECT_EQ(window->txtData->colorRuns(), builtRuns);
    EXPECT_EQ(window->lngShownLength, static_cast<std::int64_t>(builtText.size()));
    EXPECT_TRUE(window->txtData->isDisplayVisible());
}

TEST_F(ViewSwitchingTest, TelnetCommandAtAChunkEndIsCutOnlyByARerender) {
    Tick(window->mnuViewHideCharCodes);
    EXPECT_TRUE(window->mnuViewHideCharCodes->isChecked());
    PeerSends(*peer, "A\xff");
    PeerSends(*peer, "BCD");
    // Each arriving chunk is filtered by itself.
    EXPECT_EQ(window->txtData->text(), "ABCD");
    const std::vector<TrafficView::ColorRun> oneColour = {{0, 4, MainWindow::kDisplayTextColor}};
    EXPECT_EQ(window->txtData->colorRuns(), oneColour);

    // The re-render filters the raw buffer as a whole: the 255 takes B and C with it.
    Tick(window->mnuViewHideAnsi);
    EXPECT_EQ(window->txtData->text(), "AD");
    EXPECT_TRUE(window->mnuViewHideCharCodes->isChecked());
    EXPECT_EQ(window->strRawData, "A\xff" "BCD");
}

TEST_F(ViewSwitchingTest, EscapeSequenceSplitOverChunksIsRemovedOnlyByARerender) {
    Tick(window->mnuViewHideAnsi);
    PeerSends(*peer, "x\x1b[3");
    PeerSends(*peer, "1mY");
    EXPECT_EQ(window->txtData->text(), "xCHR(27)[31mY");

    // Re-render through the other option: ticking and clearing Hide Character Codes.
    Tick(window->mnuViewHideCharCodes);
    EXPECT_EQ(window->txtData->text(), "xY");
    Tick(window->mnuViewHideCharCodes);
    EXPECT_FALSE(window->mnuViewHideCharCodes->isChecked());
    EXPECT_EQ(window->txtData->text(), "xY");
}

TEST_F(ViewSwitchingTest, HideCharacterCodesKeeps127AndDrops128) {
    Tick(window->mnuViewHideCharCodes);
    PeerSends(*peer, "\x7f\x80\x81\r\n\x01");
    EXPECT_EQ(window->txtData->text(), "\x7f\x81\r\n");
    // Clearing it brings the markers back, grey, for everything received.
    Tick(window->mnuViewHideCharCodes);
    EXPECT_EQ(window->txtData->text(), "CHR(127)CHR(128)CHR(129)CHR(13)CHR(10)\r\nCHR(1)");
    EXPECT_EQ(window->txtData->colorAt(0), MainWindow::kMarkerColor);
    EXPECT_EQ(window->txtData->colorAt(38), MainWindow::kDisplayTextColor); // the CR LF break
}

TEST_F(ViewSwitchingTest, NewChunksFollowTheOptionsAsTheyStand) {
    PeerSends(*peer, "\x1b[2J" "a");
    Tick(window->mnuViewHideAnsi);
    PeerSends(*peer, "\x1b[2J" "b\x1b" "7");
    EXPECT_EQ(window->txtData->text(), "abCHR(27)7");
    EXPECT_EQ(window->txtData->colorAt(2), MainWindow::kMarkerColor);
}

TEST_F(ViewSwitchingTest, ToggleOnAnEmptyBufferLeavesAnEmptyView) {
    Tick(window->mnuViewHideAnsi);
    Tick(window->mnuViewHideCharCodes);
    EXPECT_EQ(window->txtData->text(), "");
    EXPECT_EQ(window->lngShownLength, 0);
}

TEST_F(ViewSwitchingTest, ClearWindowEmptiesViewAndBufferButKeepsTheOptions) {
    Tick(window->mnuViewHideAnsi);
    PeerSends(*peer, "old\x01");
    window->mnuViewClearWindow->trigger();
    EXPECT_EQ(window->txtData->text(), "");
    EXPECT_EQ(window->strRawData, "");
    EXPECT_EQ(window->lngShownLength, 0);
    EXPECT_TRUE(window->mnuViewHideAnsi->isChecked());

    // The next chunk starts at position 0 and its markers are grey exactly.
    PeerSends(*peer, "\x02z");
    EXPECT_EQ(window->txtData->text(), "CHR(2)z");
    const std::vector<TrafficView::ColorRun> runs = {{0, 6, MainWindow::kMarkerColor},
                                                     {6, 1, MainWindow::kDisplayTextColor}};
    EXPECT_EQ(window->txtData->colorRuns(), runs);
}

} // namespace
