// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

namespace quay {

// Tahoma 8.25 pt where installed, else the system sans font at that size, semi-condensed to
// come near Tahoma's widths.
QFont controlFont();

// font itself when every character the traffic view shows (32-126 and 160-255) is one advance
// wide in the font really matched; else the first installed fixed-pitch family that is, at the
// same size and settings. A desktop may offer a proportional font as its fixed one (a theme's
// "fixed" set to a sans font, "monospace" aliased to one), and the view's columns and markers
// rely on equal widths.
QFont fixedPitchFont(const QFont &font);

} // namespace quay
