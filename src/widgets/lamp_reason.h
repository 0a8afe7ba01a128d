// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

namespace quay {

// Puts the reason of the latest failure on the status lamp, where a user finds it: its tool tip,
// and the description a screen reader reads. An empty reason takes the tool tip away (the
// lamp's colour then sets the description again).
void showLampReason(QWidget &lamp, const QString &reason);

} // namespace quay
