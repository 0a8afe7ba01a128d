#pragma once

#include <QFont>

namespace quay {

// Tahoma 8.25 pt where installed, else the system sans font at that size, semi-condensed to
// come near Tahoma's widths.
QFont ControlFont();

// "Lucida Console" 9 pt where installed, else the system's fixed-pitch font at 9 pt.
QFont TrafficFont();

} // namespace quay
