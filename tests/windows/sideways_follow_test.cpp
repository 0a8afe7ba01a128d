// SPDX-License-Identifier: MIT
// A view that follows the end follows it sideways too: what extends the last line beyond the
// right edge comes into view, under every View option; a reader who looked elsewhere keeps the
// place.
#include "server/server_fixture.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include <QAction>
#include <QScrollBar>

#include <ostream>
#include <string>

using quay::TrafficView;
using namespace quay::test;

namespace {

// A peer's telnet negotiation, 40 commands of three bytes and no line feed.
std::string negotiation() {
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += std::string("\xff") + (i % 2 == 0 ? '\xfd' : '\xfb') + static_cast<char>(i);
    return bytes;
}

struct OptionCase {
    const char *name;
    QAction *(MainWindowParts::*option)() const; // none: every option off
};

void PrintTo(const OptionCase &value, std::ostream *out) { *out << value.name; }

class SidewaysFollowTest : public ServerWindowTest, public testing::WithParamInterface<OptionCase> {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
        view = partsOf(*window).trafficView();
        if (GetParam().option)
            (partsOf(*window).*GetParam().option)()->trigger();
    }
    bool inView(std::int64_t position) const {
        return view->viewport()->rect().contains(view->cellRect(position));
    }

    std::unique_ptr<QTcpSocket> peer;
    TrafficView *view = nullptr;
};

TEST_P(SidewaysFollowTest, NewBytesAfterANegotiationComeIntoView) {
    peerSends(*peer, negotiation());
    peerSends(*peer, "NEW-BYTES-HERE");
    const std::int64_t last = view->length() - 1;
    if (view->shownAs() == TrafficView::ShownAs::Text) {
        ASSERT_EQ(view->textRange(last - 13, 14), "NEW-BYTES-HERE");
    }
    EXPECT_TRUE(inView(last));
    EXPECT_TRUE(inView(view->caretPosition()));
    EXPECT_EQ(view->caretPosition(), view->length());
}

// Sideways away from the end of a long last line, then more of it: the view stays where the
// reader put it.
TEST_P(SidewaysFollowTest, AReaderWhoScrolledSidewaysKeepsThePlace) {
    if (GetParam().option == &MainWindowParts::wrapLongLinesAction
        || GetParam().option == &MainWindowParts::hexDumpAction)
        GTEST_SKIP() << "no line is wider than the view";
    peerSends(*peer, std::string(300, 'x') + negotiation());
    ASSERT_TRUE(inView(view->length() - 1));
    QScrollBar *sideways = view->horizontalScrollBar();
    ASSERT_GT(sideways->value(), 0);
    // A click into the scroll bar's groove left of its slider: a page to the left.
    ASSERT_TRUE(click(sideways, QPoint(sideways->height() + 4, sideways->height() / 2)));
    ASSERT_TRUE(waitUntil([&] { return !inView(view->length() - 1); }));
    const int left = sideways->value();
    const int top = view->verticalScrollBar()->value();
    peerSends(*peer, "NEW-BYTES-HERE");
    EXPECT_EQ(sideways->value(), left);
    EXPECT_EQ(view->verticalScrollBar()->value(), top);
    EXPECT_FALSE(inView(view->length() - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Options, SidewaysFollowTest,
    testing::Values(OptionCase{"NoOption", nullptr},
                    OptionCase{"HideAnsiCodes", &MainWindowParts::hideAnsiAction},
                    OptionCase{"HideCharacterCodes", &MainWindowParts::hideCharCodesAction},
                    OptionCase{"HexDump", &MainWindowParts::hexDumpAction},
                    OptionCase{"ShowSentData", &MainWindowParts::showSentDataAction},
                    OptionCase{"ShowTimes", &MainWindowParts::showTimesAction},
                    OptionCase{"WrapLongLines", &MainWindowParts::wrapLongLinesAction}),
    [](const testing::TestParamInfo<OptionCase> &info) { return info.param.name; });

class SidewaysFollowScrolledUpTest : public ServerWindowTest {};

// A reader scrolled up keeps both positions while the last line grows off to the right.
TEST_F(SidewaysFollowScrolledUpTest, AReaderWhoScrolledUpKeepsThePlace) {
    auto peer = connectPeer();
    TrafficView *view = partsOf(*window).trafficView();
    std::string lines;
    for (int i = 0; i < 80; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    peerSends(*peer, lines + negotiation());
    ASSERT_TRUE(view->viewport()->rect().contains(view->cellRect(view->length() - 1)));
    ASSERT_TRUE(turnWheel(view->viewport(), 2));
    const int top = view->verticalScrollBar()->value();
    const int left = view->horizontalScrollBar()->value();
    peerSends(*peer, "NEW-BYTES-HERE");
    EXPECT_EQ(view->verticalScrollBar()->value(), top);
    EXPECT_EQ(view->horizontalScrollBar()->value(), left);
}

} // namespace
