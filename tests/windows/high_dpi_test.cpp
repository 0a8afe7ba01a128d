// SPDX-License-Identifier: MIT
// The windows on a screen of twice the usual pixel density (QT_SCALE_FACTOR=2, which the test
// main sets for this program): they scale as a whole, and the pictures are drawn on the finer
// pixels rather than enlarged.
#include "server/server_fixture.h"
#include "support/window_parts.h"
#include "widgets/icons.h"
#include "widgets/shapes.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

QImage plain(const QImage &image) {
    QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    plain.setDevicePixelRatio(1);
    return plain;
}

// Whether fine is no more than coarse enlarged to twice its size, pixel for pixel or smoothed:
// what a picture drawn once at 1x looks like on a 2x screen.
bool isEnlargementOf(const QImage &fine, const QImage &coarse) {
    const QSize doubled = coarse.size() * 2;
    const QImage plainFine = plain(fine);
    return plainFine == plain(coarse.scaled(doubled, Qt::IgnoreAspectRatio, Qt::FastTransformation))
        || plainFine == plain(coarse.scaled(doubled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The widget painted at 1x, as a 96 dpi screen shows it.
QImage paintedAtOneX(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

using quay::test::partsOf;
using quay::test::ServerWindowTest;

TEST_F(ServerWindowTest, WindowScalesAsAWholeAtTwiceTheDensity) {
    ASSERT_EQ(window->devicePixelRatioF(), 2.0);
    // Places and sizes stay those of the 96 dpi layout; the screen shows each on four pixels.
    EXPECT_EQ(window->centralWidget()->size(), QSize(600, 448));
    EXPECT_EQ(partsOf(*window).trafficView()->geometry(), QRect(8, 16, 569, 337));
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size(), window->size() * 2);
}

TEST_F(ServerWindowTest, SocketPictureIsDrawnOnTheFinerPixels) {
    const QPixmap shown = partsOf(*window).socketInformationPicture()->pixmap();
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(plain(shown.toImage()), plain(quay::socketInformationPixmap(2).toImage()));
    EXPECT_FALSE(isEnlargementOf(shown.toImage(), quay::socketInformationPixmap(1).toImage()));
    EXPECT_EQ(partsOf(*window).socketInformationPicture()->size(), QSize(16, 16));
}

TEST_F(ServerWindowTest, StatusLampIsDrawnOnTheFinerPixels) {
    auto *lamp = partsOf(*window).statusLamp();
    for (bool green : {false, true}) {
        lamp->setFillColor(green ? QColor(0, 255, 0) : QColor(255, 0, 0));
        const QImage fine = lamp->grab().toImage();
        EXPECT_EQ(fine.size(), QSize(34, 34));
        EXPECT_FALSE(isEnlargementOf(fine, paintedAtOneX(*lamp)));
    }
}

TEST(HighDpiWindowIcon, IsDrawnForEachSizeAndDensity) {
    const QIcon icon = quay::drawnWindowIcon();
    QList<QSize> sizes;
    for (int side : {16, 24, 32, 48, 64})
        sizes << QSize(side, side);
    EXPECT_EQ(icon.availableSizes(), sizes);
    for (int side : {16, 32, 64}) {
        SCOPED_TRACE(side);
        const QPixmap fine = icon.pixmap(QSize(side, side), 2.0);
        EXPECT_EQ(fine.size(), QSize(2 * side, 2 * side));
        EXPECT_EQ(plain(fine.toImage()), plain(quay::windowIconImage(2 * side).toImage()));
        EXPECT_FALSE(isEnlargementOf(fine.toImage(), quay::windowIconImage(side).toImage()));
    }
}

// The README's picture at 2x is the 1x one at twice the size, drawn finer, not enlarged.
TEST(HighDpiScreenshot, IsTwiceTheSizeOfTheOneXPictureAndDrawnFiner) {
    const QImage coarse(QStringLiteral(QUAY_SOURCE_DIR "/docs/quaystand.png"));
    const QImage fine(QStringLiteral(QUAY_SOURCE_DIR "/docs/quaystand-2x.png"));
    ASSERT_FALSE(coarse.isNull());
    ASSERT_FALSE(fine.isNull());
    EXPECT_EQ(fine.size(), coarse.size() * 2);
    // The window below its menu bar: the client area is 600 x 448 at 1x.
    const int menuBar = coarse.height() - 448;
    const QRect picture(464, menuBar + 12, 16, 16);
    const QRect fineRect(picture.topLeft() * 2, picture.size() * 2);
    EXPECT_FALSE(isEnlargementOf(fine.copy(fineRect), coarse.copy(picture)));
    const QRect lamp(572, menuBar + 10, 17, 17);
    EXPECT_FALSE(isEnlargementOf(fine.copy(QRect(lamp.topLeft() * 2, lamp.size() * 2)), coarse.copy(lamp)));
}

} // namespace
