// SPDX-License-Identifier: MIT
#include "widgets/lamp_reason.h"

#include <QWidget>

namespace quay {

void showLampReason(QWidget &lamp, const QString &reason) {
    lamp.setToolTip(reason);
    if (!reason.isEmpty())
        lamp.setAccessibleDescription(reason);
    // A shape lets the mouse through to what lies behind it; a tool tip needs the pointer to
    // stop at the lamp. A click on it still goes on to the band behind, as QWidget ignores it.
    lamp.setAttribute(Qt::WA_TransparentForMouseEvents, reason.isEmpty());
}

} // namespace quay
