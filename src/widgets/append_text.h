// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QComboBox;

namespace quay {

// Puts text at the end of the send line: caret to the end, then insert there.
void appendText(QComboBox &control, const QString &text);

} // namespace quay
