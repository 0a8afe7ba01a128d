// SPDX-License-Identifier: MIT
// The traffic view under a desktop whose fixed-pitch font is proportional. The setting is the
// desktop's own, in a configuration folder of this test program (XDG_CONFIG_HOME), made before
// the application starts: fontconfig resolves "monospace" to DejaVu Sans, which the generic and
// GNOME themes offer as their fixed font, and KDE's kdeglobals names DejaVu Sans 11 pt as "fixed".
// The program runs once per desktop (x11, kde, gnome).
#include "server/server_fixture.h"
#include "support/window_parts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quay::test;

namespace {

// Writes the desktop's settings into a fresh folder and points XDG_CONFIG_HOME at it; runs before
// main, so before Qt and fontconfig read any setting. The folder goes at exit.
class ProportionalFixedFontDesktop {
public:
    ProportionalFixedFontDesktop() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quay-theme-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "fontconfig");
        std::ofstream(folder_ / "fontconfig" / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n"
               "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
               "<fontconfig>\n"
               "  <match target=\"pattern\">\n"
               "    <test name=\"family\"><string>monospace</string></test>\n"
               "    <edit name=\"family\" mode=\"assign\" binding=\"strong\">"
               "<string>DejaVu Sans</string></edit>\n"
               "  </match>\n"
               "</fontconfig>\n";
        std::ofstream(folder_ / "kdeglobals") << "[General]\n"
                                                 "fixed=DejaVu Sans,11,-1,5,50,0,0,0,0,0\n";
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~ProportionalFixedFontDesktop() {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

const ProportionalFixedFontDesktop desktop;

// The size of the fixed font KDE's setting names; the other desktops have their own default.
constexpr int kKdeFixedPointSize = 11;

using ThemeFontTest = ServerWindowTest;

TEST_F(ThemeFontTest, EveryCharacterOfTheViewHasTheSameWidth) {
    // The setting took: the desktop really offers a proportional font as its fixed one.
    const QFont offered = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ASSERT_EQ(QFontInfo(offered).family(), "DejaVu Sans");
    if (desktopKeyBindings() == QLatin1String("kde")) {
        ASSERT_EQ(offered.pointSize(), kKdeFixedPointSize);
    } else {
        ASSERT_NE(offered.pointSize(), kKdeFixedPointSize);
    }
    ASSERT_NE(QFontMetricsF(offered).horizontalAdvance(QLatin1Char('i')),
              QFontMetricsF(offered).horizontalAdvance(QLatin1Char('W')));

    const QFont font = partsOf(*window).trafficView()->font();
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    for (int code = 32; code < 256; ++code) {
        if (code >= 127 && code < 160)
            continue; // no glyph: the view draws a box in the cell
        EXPECT_EQ(metrics.horizontalAdvance(QChar(code)), advance)
            << "character " << code << " in " << QFontInfo(font).family().toStdString();
    }
}

// Received text of wide and of narrow letters, each followed by a marker: the markers stand in
// the same place, and no letter reaches into them.
TEST_F(ThemeFontTest, MarkersLineUpBehindWideAndNarrowLetters) {
    auto peer = connectPeer();
    peerSends(*peer, "WWWWWWWWWW\x01\r\niiiiiiiiii\x01\r\n");
    quay::TrafficView &view = *partsOf(*window).trafficView();
    ASSERT_TRUE(waitUntil([&] { return view.lineCount() == 3; }));
    const QRect wideMarker = view.cellRect(10);
    const QRect narrowMarker = view.cellRect(view.lineStart(1) + 10);
    ASSERT_EQ(wideMarker.left(), narrowMarker.left());

    const QImage pixels = view.viewport()->grab().toImage();
    const qreal scale = pixels.devicePixelRatio();
    // From the marker's cell to the right edge; a glyph of a fixed-pitch font may spill one pixel
    // of antialiasing over its cell's edge.
    const auto row = [&](const QRect &cell, int y) {
        const int left = cell.left() + 1;
        return pixels.copy(QRect(QPoint(left, cell.top() + y) * scale,
                                 QSize(view.viewport()->width() - left, 1) * scale));
    };
    for (int y = 0; y < wideMarker.height(); ++y) {
        EXPECT_TRUE(row(wideMarker, y) == row(narrowMarker, y)) << "pixel row " << y;
    }
}

} // namespace
