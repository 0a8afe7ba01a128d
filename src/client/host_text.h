// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quay {

// The host a connection attempt is aimed at: the host box's text without its leading and
// trailing spaces. Only the space character is trimmed: a tab typed into the box stays in the
// name, and the socket refuses it.
QString hostOfBoxText(const QString &text);

} // namespace quay
