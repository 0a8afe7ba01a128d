// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

namespace quay {

// Tahoma 8.25 pt where installed, else the system sans font at that size, semi-condensed to
// come near Tahoma's widths.
QFont controlFont();

} // namespace quay
