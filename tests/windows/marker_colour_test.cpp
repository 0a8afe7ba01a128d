// SPDX-License-Identifier: MIT
// A peer's text that reads like a marker, next to a real one, on the screen and on the real
// accessibility bus with a screen reader listening: only the byte shown as its marker is grey.
#include "server/server_fixture.h"
#include "support/accessibility_bus.h"
#include "support/window_parts.h"
#include "view/traffic_view.h"

#include <QImage>


using namespace quay::test;

namespace {

class MarkerColourTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(reader.start()) << reader.error().toStdString();
        ServerWindowTest::SetUp();
    }

    // The reader has been told of text that ends where the view's text ends, and has asked
    // about it since: it knows the view and what it shows.
    bool readerHasCaughtUp() {
        const QStringList inserted = reader.linesStartingWith(QStringLiteral("text-changed insert "));
        if (inserted.isEmpty() || !reader.lines().last().startsWith(QStringLiteral("read ")))
            return false;
        const QStringList words = inserted.last().split(QLatin1Char(' '));
        return words.value(2).toLongLong() + words.value(3).toLongLong()
            == partsOf(*window).trafficView()->length();
    }

    ScreenReader reader;
};

// The brightest ink the view paints in the cells of the characters [from, from + count): the
// colour of their glyphs' fully covered pixels.
QRgb brightestInk(const quay::TrafficView &view, const QImage &pixels, std::int64_t from,
                  std::int64_t count) {
    const qreal scale = pixels.devicePixelRatio();
    QRgb brightest = 0;
    for (std::int64_t at = from; at < from + count; ++at) {
        const QRect cell = view.cellRect(at);
        const QRect inPixels(cell.topLeft() * scale, cell.size() * scale);
        for (int y = inPixels.top(); y <= inPixels.bottom(); ++y)
            for (int x = inPixels.left(); x <= inPixels.right(); ++x) {
                const QRgb pixel = pixels.pixel(x, y) & 0xFFFFFF;
                if (qGray(pixel) > qGray(brightest))
                    brightest = pixel;
            }
    }
    return brightest;
}

TEST_F(MarkerColourTest, APeersMarkerTextIsTextBesideARealMarker) {
    auto peer = connectPeer();
    peerSends(*peer, "lit CHR(13) real\r");
    quay::TrafficView &view = *partsOf(*window).trafficView();
    // "lit " 0..3, the peer's "CHR(13)" 4..10, " real" 11..15, the CR's marker 16..22.
    ASSERT_EQ(view.text(), "lit CHR(13) realCHR(13)");
    ASSERT_TRUE(waitUntil([&] { return readerHasCaughtUp(); }));

    const QImage pixels = view.viewport()->grab().toImage();
    EXPECT_EQ(brightestInk(view, pixels, 4, 7), quay::MainWindow::kDisplayTextColor);
    EXPECT_EQ(brightestInk(view, pixels, 16, 7), quay::MainWindow::kMarkerColor);

    struct Case {
        const char *ask;
        const char *answer;
    };
    const Case cases[] = {
        {"attributes 5", "0 16 fg-color=224,224,224;"},
        {"attributes 17", "16 23 fg-color=128,128,128;"},
        {"word 5", "4 7 CHR"},
        {"word 17", "16 23 CHR(13)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reader.ask(QString::fromLatin1(c.ask)), QString::fromLatin1(c.answer)) << c.ask;
    EXPECT_TRUE(reader.running());
    EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
}

} // namespace
