// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QPixmap>

namespace quay {

// The programs' window icon: five images, 16, 24, 32, 48 and 64 pixels square, each drawn
// afresh for the screen's pixel density, so that a 2x screen gets a sharp 32 x 32 for 16 x 16.
QIcon drawnWindowIcon();
// The icon drawn on size x size device pixels; an empty pixmap for no pixels.
QPixmap windowIconImage(int size);

// The 16 x 16 picture of the header band that opens the socket information, drawn for a
// device pixel ratio (32 x 32 device pixels at 2).
QPixmap socketInformationPixmap(qreal devicePixelRatio = 1);

} // namespace quay
